// Takes the README's screenshot of the page (docs/web-page.png): the built page opened from
// the disk in headless Chromium (playwright-core, as the page's tests drive it), a scene
// grown in it, the view turned round to face the land, a glide backward, then the whole page
// at 800 x 640. With 3d it takes the 3D view instead (docs/web-page-3d.png): a larger scene
// grown with snow, shown by the "3D view" button at 1280 x 800. With eroding (to look at, not
// for the README) it takes that scene in the 3D view while it erodes, once the view has shown
// the grid as it stands twice, with the bar and the time left; with eroding-fly, the
// fly-over at that moment.
//   node scripts/web_page_shot.mjs build/web docs/web-page.png
//   node scripts/web_page_shot.mjs build/web docs/web-page-3d.png 3d
//   node scripts/web_page_shot.mjs build/web /tmp/eroding.png eroding
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium } from '../hosts/web/tests/browser.mjs';

const [folder, output, mode] = process.argv.slice(2);
const Modes = [undefined, '3d', 'eroding', 'eroding-fly'];
if (!folder || !output || !Modes.includes(mode)) {
  console.error('usage: node scripts/web_page_shot.mjs WEB_FOLDER OUT.png [3d|eroding|eroding-fly]');
  process.exit(2);
}

const browser = await launchChromium();
try {
  const viewport = mode === undefined ? { width: 800, height: 640 } : { width: 1280, height: 800 };
  const page = await browser.newPage({ viewport });
  await page.goto(pathToFileURL(join(resolve(folder), 'landview.html')).href);
  await page.evaluate(() => window.landview.ready);
  if (mode !== undefined) {
    await page.evaluate(() => window.landview.grow({ seed: 4242, i: 10, s: 0.8, z: 90, w: 0.35 }));
    await page.click('text=3D view');
    await page.evaluate(() => window.landview.view('3d'));
    await page.evaluate(() => window.landview.draw());
  }
  if (mode === 'eroding' || mode === 'eroding-fly') {
    await page.evaluate(() => { window.landview.erode({ steps: 1000 }).catch(() => {}); });
    await page.waitForFunction(() => (window.landview.scene().reshaped >= 2 && / left$/.test(document.getElementById('eroding-text').textContent)),
                               null, { timeout: 120000 });
    if (mode === 'eroding-fly') await page.evaluate(() => window.landview.view('fly'));
    else await page.evaluate(() => window.landview.draw());
  } else if (mode === undefined) {
    await page.evaluate(() => window.landview.grow({ seed: 4242, i: 9, v: 2.1, w: 0.35 }));
    const passes = () => page.evaluate(() => window.landview.passes());
    const hold = async (key, count) => {
      const start = await passes();
      await page.keyboard.down(key);
      await page.waitForFunction((n) => window.landview.passes() >= n, start + count);
      await page.keyboard.up(key);
    };
    await page.focus('#screen');
    await hold('ArrowLeft', 70);  // turned round to face the land
    await hold('ArrowDown', 12);
    const start = await passes();
    await page.waitForFunction((n) => window.landview.passes() >= n, start + 40);  // at rest
  }
  await page.screenshot({ path: output });
  console.log(`web_page_shot: ${output}`);
} finally {
  await browser.close();
}
