// The page's landexport module eroding one landscape under node (bench/web_erosion.sh):
// the whole command (read, erode, write) and erode() alone, one thread.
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
