// The browser page's real pass rate in headless Chromium (make bench; not a test). Flies in
// circles (Up and Left held) for SECONDS and prints
//   web-passes-per-second R   passes of the main loop per second of the page's clock (70 expected)
//   web-pass-ms M             what one pass costs: 1,000 passes of a scripted flight, unpaced
import { launchChromium, serveFolder, webFolder } from '../hosts/web/tests/browser.mjs';

const seconds = Number(process.argv[2] || 5);
const server = await serveFolder(webFolder());
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 760 } });
  await page.goto(`${server.origin}/landview.html`);
  await page.evaluate(() => window.landview.ready);
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('ArrowLeft');
  const start = await page.evaluate(() => [performance.now(), window.landview.passes()]);
  await page.waitForTimeout(seconds * 1000);
  const end = await page.evaluate(() => [performance.now(), window.landview.passes()]);
  const rate = (end[1] - start[1]) / ((end[0] - start[0]) / 1000);
  console.log(`landview page: ${end[1] - start[1]} passes in ${((end[0] - start[0]) / 1000).toFixed(2)} s`);
  console.log(`web-passes-per-second ${rate.toFixed(1)}`);
  // Unpaced, a scripted flight shows what one pass costs in the page.
  const script = encodeURIComponent('1000:up+left');
  const timed = await browser.newPage();
  await timed.goto(`${server.origin}/landview.html?keys=${script}`);
  const t0 = await timed.evaluate(() => window.landview.ready.then(() => performance.now()));
  await timed.waitForFunction(() => window.landview.ended(), null, { timeout: 60000 });
  const t1 = await timed.evaluate(() => performance.now());
  console.log(`web-pass-ms ${((t1 - t0) / 1000).toFixed(3)}  (1000 unpaced passes, frames kept)`);
} finally {
  await browser.close();
  await server.close();
}
