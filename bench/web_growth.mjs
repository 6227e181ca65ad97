// Growing in the browser page against native landgen (make bench; not a test). For each of
// -i10 and -i11 (LANDGEN_SEED 4242): the time from grow() to the landscape flying (the
// worker's landgen, the resampling to the map, the map handed to the fly-over), best of
// three, and the fly-over's passes a second while it grows (70 expected). Prints
//   web-grow-i10-s T, web-grow-i11-s T, web-passes-per-second-growing R
import { launchChromium, serveFolder, webFolder } from '../hosts/web/tests/browser.mjs';

const server = await serveFolder(webFolder());
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 760 } });
  await page.goto(`${server.origin}/landview.html`);
  await page.evaluate(() => window.landview.ready);
  for (const i of [10, 11]) {
    const times = [];
    for (let round = 0; round < 3; ++round) {
      times.push(await page.evaluate(async (splits) => {
        const t0 = performance.now();
        await window.landview.grow({ i: splits, seed: 4242 });
        return (performance.now() - t0) / 1000;
      }, i));
    }
    console.log(`web-grow-i${i}-s ${Math.min(...times).toFixed(3)}  (best of ${times.map((t) => t.toFixed(3)).join(' ')})`);
  }
  // The pass rate while landscapes of -i11 grow one after another for about 3 s.
  const rate = await page.evaluate(async () => {
    const t0 = performance.now(), p0 = window.landview.passes();
    let grown = 0;
    while (performance.now() - t0 < 3000) {
      await window.landview.grow({ i: 11, seed: 100 + grown });
      ++grown;
    }
    return [(window.landview.passes() - p0) / ((performance.now() - t0) / 1000), grown];
  });
  console.log(`web-passes-per-second-growing ${rate[0].toFixed(1)}  (${rate[1]} landscapes of -i11 grown meanwhile)`);
} finally {
  await browser.close();
  await server.close();
}
