// The page's landexport module eroding one landscape under node (bench/web_erosion.sh):
// the whole command (read, erode, write) and erode() alone, one thread; then longer
// erosions, alone and watched as the page's worker watches them (the grid copied with its
// map and look at most once a second), for the rivers and for the pipes (whose grid is
// added up at the end of every pass for the watcher). Watched should cost at most 5% more.
//
//   node bench/web_erosion.mjs LANDEXPORT.JS INPUT.ASC OUTPUT.r16
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [script, input, output] = process.argv.slice(2);
const module = await createRequire(import.meta.url)(path.resolve(script))();
const bytes = fs.readFileSync(input);
const name = path.basename(input);
let start = performance.now();
const result = module.runCommand(['--erode', name, 'out.r16'], { [name]: bytes });
if (result.status !== 0) throw new Error(result.stderr);
console.log(`wasm-command-s ${((performance.now() - start) / 1000).toFixed(3)}  (read, erode, write)`);
fs.writeFileSync(output, result.files['out.r16']);
start = performance.now();
module.erode(bytes, name, []);
console.log(`wasm-erode-s ${((performance.now() - start) / 1000).toFixed(3)}  (erode(): read and erode)`);

// erode() with options, alone and watched: seconds, and the grids copied.
function timeErosion(options, watched) {
  let copies = 0, lastCopy = performance.now();
  module.landexportProgress = watched ? (done, total, heights) => {
    const now = performance.now();
    if (!heights || now - lastCopy < 1000 || done >= total) return;
    lastCopy = now;
    const copy = heights.slice();
    module.mapOfGrid(copy, Math.round(Math.sqrt(copy.length)));
    module.erodingLook(copy);
    ++copies;
  } : undefined;
  const begin = performance.now();
  module.erode(bytes, name, options);
  return { seconds: (performance.now() - begin) / 1000, copies };
}
// Long enough for a few grids to be copied; the best of two rounds of each.
const Watches = [['rivers', ['--erode-steps', '60']], ['pipes', ['--erode-model', 'pipes', '--erode-steps', '256']]];
for (const [model, options] of Watches) {
  const best = (a, b) => (a.seconds <= b.seconds ? a : b);
  let alone = timeErosion(options, false), watched = timeErosion(options, true);
  alone = best(alone, timeErosion(options, false));
  watched = best(watched, timeErosion(options, true));
  const more = (watched.seconds / alone.seconds - 1) * 100;
  console.log(`wasm-erode-${model}-s ${alone.seconds.toFixed(3)} watched-s ${watched.seconds.toFixed(3)} ` +
              `(${watched.copies} grids copied; ${more.toFixed(1)}% more, limit 5%)`);
}
