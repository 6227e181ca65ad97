// The 3D view's speed and the tab's memory in headless Chromium (make bench; not a test).
// For -i10 and -i11 (LANDGEN_SEED 4242), each in a browser of its own, the view at
// 1280 x 720: the camera goes once round the landscape in 60 pictures, each drawn and waited
// for (a fence: the graphics finished), with the levels of detail; then in 10 pictures with
// every chunk at its finest level (the whole grid). Each round is gone once unmeasured first,
// so that every part it draws is on the graphics card. Prints per size
//   web-scene-iI-fps F          frames a second with the levels of detail (triangles drawn)
//   web-scene-iI-full-fps F     the same with the whole grid
//   web-scene-iI-passes-per-second R   the fly-over's passes while the view is drawn
//   web-scene-iI-peak-mb M      the tab's peak memory: the high-water marks of its page's
//                               process (with its workers) and of the graphics process
//   web-scene-iI-full-peak-mb M the same once the whole grid has been drawn
//   web-scene-i11-eroded-peak-mb M the same once the -i11 landscape is eroded and shown
import { readdirSync, readFileSync } from 'node:fs';

import { launchChromium, serveFolder, webFolder } from '../hosts/web/tests/browser.mjs';

// The processes under pid, and pid: their types (renderer, gpu-process, ...) and peak RSS.
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const visit = (p) => {
    try {
      const cmdline = readFileSync(`/proc/${p}/cmdline`, 'utf8');
      const type = (/--type=([a-z-]+)/.exec(cmdline) || [null, 'browser'])[1];
      const peak = Number((/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${p}/status`, 'utf8')) || [null, 0])[1]);
      found.push({ pid: p, type, peakKb: peak });
    } catch {
      // gone meanwhile
    }
    for (const c of children.get(p) || []) visit(c);
  };
  visit(pid);
  return found;
}

// The WebAssembly memories of the page's workers as they stand (they grow and never shrink):
// the grower's and landexport's, in MB; a worker not started (or let go) is not listed.
async function wasmMemories(page, name) {
  const sizes = [];
  for (const w of page.workers()) {
    // The workers' state records (grow_worker.js, studio_worker.js) hold their modules.
    const size = await w.evaluate(() => {
      const held = typeof worker === 'undefined' ? null : worker;  // eslint-disable-line no-undef
      const m = held && (held.grower || held.landexport);
      return m ? [held.grower ? 'grower' : 'landexport', m.HEAPU8.length] : null;
    }).catch(() => null);
    if (size) sizes.push(`${size[0]} ${(size[1] / 1048576).toFixed(0)}`);
  }
  console.log(`${name.replace('peak-mb', 'wasm-mb')}  (${sizes.join(', ') || 'none'})`);
}

const server = await serveFolder(webFolder());
try {
  for (const splits of [10, 11]) {
    const browser = await launchChromium();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await page.goto(`${server.origin}/landview.html`);
      await page.evaluate(() => window.landview.ready);
      await page.evaluate((i) => window.landview.grow({ i, seed: 4242 }), splits);
      // The page's second worker reads each new landscape for the downloads and the erosion:
      // measured once it has (it shares the processor with the CPU renderer).
      await page.evaluate(() => (window.landview.gridSoon ? window.landview.gridSoon() : null));
      await page.evaluate(() => window.landview.view('3d'));
      // The view's canvas made exactly 1280 x 720.
      const [cw, ch] = await page.evaluate(() => [document.getElementById('scene').clientWidth, document.getElementById('scene').clientHeight]);
      await page.setViewportSize({ width: 1280 + (1280 - cw), height: 800 + (720 - ch) });
      const size = await page.evaluate(() => [document.getElementById('scene').clientWidth, document.getElementById('scene').clientHeight]);
      const round = async (detail, pictures) => page.evaluate(async ([pixels, count]) => {
        window.landview.detail(pixels);
        const start = window.landview.look();
        const [tx, , tz] = start.to;
        const radius = Math.hypot(start.from[0] - tx, start.from[2] - tz);
        const at = (k) => {
          const a = Math.atan2(start.from[0] - tx, start.from[2] - tz) + (2 * Math.PI * k) / count;
          return { from: [tx + radius * Math.sin(a), start.from[1], tz + radius * Math.cos(a)], to: start.to };
        };
        // Once round unmeasured: every level met is sent to the graphics first.
        for (let k = 0; k < count; k += count / 10) { window.landview.look(at(k)); await window.landview.draw(); }
        const p0 = window.landview.passes(), t0 = performance.now();
        let triangles = 0;
        for (let k = 0; k < count; ++k) {
          window.landview.look(at(k));
          triangles += await window.landview.draw();
        }
        const seconds = (performance.now() - t0) / 1000;
        window.landview.look(start);
        return { fps: count / seconds, triangles: Math.round(triangles / count), passes: (window.landview.passes() - p0) / seconds };
      }, [detail, pictures]);
      const lod = await round(6, 60);
      console.log(`web-scene-i${splits}-fps ${lod.fps.toFixed(1)}  (${size[0]} x ${size[1]}, ${lod.triangles} triangles a picture, ${(1000 / lod.fps).toFixed(0)} ms)`);
      console.log(`web-scene-i${splits}-passes-per-second ${lod.passes.toFixed(1)}  (the fly-over meanwhile)`);
      const memory = (name) => {
        const tree = processTree(process.pid);  // this program, the browser it started and its processes
        // Chromium keeps a spare page process or two beside the tab's: the tab's is the largest.
        const peak = (type) => Math.max(0, ...tree.filter((p) => p.type === type).map((p) => p.peakKb)) / 1024;
        const renderer = peak('renderer'), gpu = peak('gpu-process');
        console.log(`${name} ${(renderer + gpu).toFixed(0)}  (page and worker ${renderer.toFixed(0)}, graphics ${gpu.toFixed(0)})`);
        return wasmMemories(page, name);
      };
      await memory(`web-scene-i${splits}-peak-mb`);
      const full = await round(0, 10);
      console.log(`web-scene-i${splits}-full-fps ${full.fps.toFixed(1)}  (every chunk at its finest level: ${full.triangles} triangles, ${(1000 / full.fps).toFixed(0)} ms)`);
      await memory(`web-scene-i${splits}-full-peak-mb`);
      if (splits === 11) {
        // Eroded on the page's workers (the default: one per core, at most 8), the erosion
        // kept with its maps and the grid before it for undo, the 3D view showing it.
        await page.evaluate(() => window.landview.erode({}));
        await round(6, 10);
        await memory(`web-scene-i${splits}-eroded-peak-mb`);
      }
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
