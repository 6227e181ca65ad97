// The page's erosion time and its memory in Chromium (bench/web_studio.sh). Prints
//   web-erode-i9-s T (erode() with the default steps, the grid already read)
//   web-peak-pss-i11-mb M (the browser's processes, their proportional set sizes summed:
//   each shared page counted once in all; sampled every 50 ms through growing -i11, reading
//   its grid, one erosion and its undo), and the same before anything is grown

// and writes the page's eroded land.r16 of -i9 to the file named.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';

import { launchChromium, serveFolder, webFolder } from '../hosts/web/tests/browser.mjs';

const [out] = process.argv.slice(2);

// The memory of every process below this one (the browser and its children): their
// proportional set sizes summed, in MB.
function browserPss() {
  const parents = new Map();
  const rss = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const status = readFileSync(`/proc/${name}/status`, 'utf8');
      parents.set(Number(name), Number(/PPid:\s+(\d+)/.exec(status)[1]));
      const kb = /Pss:\s+(\d+)/.exec(readFileSync(`/proc/${name}/smaps_rollup`, 'utf8'));
      rss.set(Number(name), kb ? Number(kb[1]) : 0);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid] of parents) {
    let p = pid;
    while (p > 1 && p !== process.pid) p = parents.get(p) || 0;
    if (p === process.pid && pid !== process.pid) total += rss.get(pid);
  }
  return total / 1024;
}

const server = await serveFolder(webFolder());
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 760 } });
  await page.goto(`${server.origin}/landview.html`);
  await page.evaluate(() => window.landview.ready);
  await page.evaluate(() => window.landview.grow({ i: 9, seed: 4242 }).then(() => window.landview.gridSoon()));
  const seconds = await page.evaluate(async () => {
    const t0 = performance.now();
    await window.landview.erode({});
    return (performance.now() - t0) / 1000;
  });
  console.log(`web-erode-i9-s ${seconds.toFixed(3)}  (erode(): the worker's landexport on one thread, the map made)`);
  const r16 = await page.evaluate(async () => {
    const bytes = await window.landview.download('land.r16');
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
    return btoa(text);
  });
  writeFileSync(out, Buffer.from(r16, 'base64'));
  await page.close();

  // Memory: a fresh page, -i11 grown, its grid read, eroded once (a few steps: the memory does
  // not grow with them) and undone, the resident sets sampled all along.
  const fresh = await browser.newPage({ viewport: { width: 960, height: 760 } });
  await fresh.goto(`${server.origin}/landview.html`);
  await fresh.evaluate(() => window.landview.ready);
  const idle = browserPss();
  let peak = idle;
  const sampler = setInterval(() => { peak = Math.max(peak, browserPss()); }, 50);
  const stages = [];
  for (const stage of ['grow', 'grid', 'erode', 'undo']) {
    await fresh.evaluate((s) => ({
      grow: () => window.landview.grow({ i: 11, seed: 4242 }),
      grid: () => window.landview.gridSoon(),
      erode: () => window.landview.erode({ steps: 8 }),
      undo: () => window.landview.undo(),
    })[s]().then(() => {}), stage);
    stages.push(`${stage} ${browserPss().toFixed(0)}`);
  }
  peak = Math.max(peak, browserPss());
  clearInterval(sampler);
  const side = await fresh.evaluate(() => Math.sqrt(window.landview.grid().length));
  console.log(`web-peak-pss-i11-mb ${peak.toFixed(0)}  (${side} x ${side}: grown, grid read, eroded once with the grid before kept for undo, undone; every browser process; after each: ${stages.join(', ')})`);
  console.log(`web-idle-pss-mb ${idle.toFixed(0)}  (the same page before anything is grown)`);
} finally {
  await browser.close();
  await server.close();
}
