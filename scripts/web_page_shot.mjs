// Takes the README's screenshot of the page (docs/web-page.png): the built page opened from
// the disk in headless Chromium (playwright-core, as the page's tests drive it), a scene
// grown in it, the view turned round to face the land, a glide backward, then the whole page
// at 800 x 640. With 3d it takes the 3D view instead (docs/web-page-3d.png): a larger scene
// grown with snow, shown by the "3D view" button at 1280 x 800. With eroding, the same 3D
// view while a long erosion runs (its bar on the status line). A size WIDTHxHEIGHT takes the
// page at that size instead; below 700 wide or 520 high as a phone (a touch screen).
//   node scripts/web_page_shot.mjs build/web docs/web-page.png
//   node scripts/web_page_shot.mjs build/web docs/web-page-3d.png 3d
//   node scripts/web_page_shot.mjs build/web phone.png eroding 390x844
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium } from '../hosts/web/tests/browser.mjs';

const [folder, output, mode = 'fly', size] = process.argv.slice(2);
const asked = size === undefined ? null : /^([1-9]\d{1,4})x([1-9]\d{1,4})$/.exec(size);
if (!folder || !output || !['fly', '3d', 'eroding'].includes(mode) || (size !== undefined && !asked)) {
  console.error('usage: node scripts/web_page_shot.mjs WEB_FOLDER OUT.png [fly|3d|eroding] [WIDTHxHEIGHT]');
  process.exit(2);
}

// The fly-over turned round to face the land, after a glide backward, at rest.
async function faceTheLand(page) {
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

// The 3D view of a larger scene with snow; eroding, while an erosion of many steps runs.
async function showTheScene(page) {
  await page.evaluate(() => window.landview.grow({ seed: 4242, i: 10, s: 0.8, z: 90, w: 0.35 }));
  await page.evaluate(() => window.landview.view('3d'));
  await page.evaluate(() => window.landview.draw());
  if (mode !== 'eroding') return;
  page.evaluate(() => window.landview.erode({ steps: 4000 })).catch(() => {});
  await page.waitForSelector('#eroding.shown');
  await page.waitForFunction(() => / left/.test(document.getElementById('eroding').textContent));
}

const browser = await launchChromium();
try {
  const viewport = asked ? { width: Number(asked[1]), height: Number(asked[2]) }
                         : mode === 'fly' ? { width: 800, height: 640 } : { width: 1280, height: 800 };
  const phone = viewport.width < 700 || viewport.height < 520;
  const context = await browser.newContext({ viewport, hasTouch: phone, isMobile: phone });
  const page = await context.newPage();
  await page.goto(pathToFileURL(join(resolve(folder), 'landview.html')).href);
  await page.evaluate(() => window.landview.ready);
  if (mode === 'fly') await faceTheLand(page);
  else await showTheScene(page);
  await page.screenshot({ path: output });
  console.log(`web_page_shot: ${output}`);
} finally {
  await browser.close();
}
