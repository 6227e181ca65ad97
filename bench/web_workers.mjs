// The page's default erosion on one worker and on its default count, in headless Chromium
// (bench/web_workers.sh):
//   [EROSION='{"model":"pipes"}'] node bench/web_workers.mjs FOLDER I...
// for each I, grows landgen -iI with seed 4242 in the page, then erodes it (the landscape's
// grid already read) on 1 worker and on the page's default count, writing FOLDER/pageI-N.r16
// (the download of each) and printing "I page-N SECONDS" (erode(): read, erode, the map made).
// EROSION: the erosion's options as the page's erode() takes them (default: none).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchChromium, serveFolder, webFolder } from '../hosts/web/tests/browser.mjs';

const [folder, ...sizes] = process.argv.slice(2);
const erosion = JSON.parse(process.env.EROSION || '{}');
const server = await serveFolder(webFolder());
const browser = await launchChromium();
try {
  for (const i of sizes.map(Number)) {
    const page = await browser.newPage({ viewport: { width: 960, height: 760 } });
    await page.goto(`${server.origin}/landview.html`);
    await page.evaluate(() => window.landview.ready);
    const most = await page.evaluate(() => window.landview.erosionWorkers());
    await page.evaluate((i) => window.landview.grow({ i, seed: 4242 }).then(() => window.landview.gridSoon()), i);
    for (const workers of [1, most]) {
      const seconds = await page.evaluate(async ([n, options]) => {
        window.landview.erosionWorkers(n);
        const t0 = performance.now();
        await window.landview.erode(options);
        return (performance.now() - t0) / 1000;
      }, [workers, erosion]);
      console.log(`${i} page-${workers} ${seconds.toFixed(2)}`);
      const r16 = await page.evaluate(async () => {
        const bytes = await window.landview.download('land.r16');
        let text = '';
        for (let k = 0; k < bytes.length; k += 32768) text += String.fromCharCode(...bytes.subarray(k, k + 32768));
        await window.landview.undo();
        return btoa(text);
      });
      writeFileSync(join(folder, `page${i}-${workers}.r16`), Buffer.from(r16, 'base64'));
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
