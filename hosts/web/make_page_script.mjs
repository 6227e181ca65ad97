// Puts the page's one script together (run by the page's build):
//   node make_page_script.mjs OUT VIEWER.js GROWER.js GROWER.wasm WORKER.js PAGE.js
//        [LANDEXPORT.js EXPORT_WORKER.js STUDIO.js]
// OUT holds the viewer's module, then landviewGrower = {source, wasm}: the worker's code
// (the grower's glue and WORKER.js) as a string and the grower's WebAssembly in base64;
// then landviewExporter = {source}: the second worker's code (landexport's module with its
// WebAssembly inside, and EXPORT_WORKER.js) as a string, and STUDIO.js; then the page's code.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [out, viewer, growerGlue, growerWasm, worker, page, exporter, exportWorker, studio] = process.argv.slice(2);
if (!page) {
  console.error('usage: make_page_script.mjs OUT VIEWER.js GROWER.js GROWER.wasm WORKER.js PAGE.js');
  process.exit(2);
}
const text = (file) => readFileSync(file, 'utf8');
const source = text(growerGlue) + '\n' + text(worker);
const script = [
  text(viewer),
  '// The worker of the page: its code and its compiled-to-be WebAssembly.',
  'var landviewGrower = {',
  `  source: ${JSON.stringify(source)},`,
  `  wasm: '${readFileSync(growerWasm).toString('base64')}',`,
  '};',
  ...(studio ? [
    '// The second worker of the page: landexport and its WebAssembly.',
    `var landviewExporter = { source: ${JSON.stringify(text(exporter) + '\n' + text(exportWorker))} };`,
    text(studio),
  ] : []),
  text(page),
].join('\n');
writeFileSync(out + '.part', script);
renameSync(out + '.part', out);
