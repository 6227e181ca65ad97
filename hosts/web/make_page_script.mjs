// Puts the page's one script together (run by the page's build):
//   node make_page_script.mjs OUT VIEWER.js GROWER.js GROWER.wasm WORKER.js SCENE.mjs PAGE.js
//        [LANDEXPORT.js EXPORT_WORKER.js STUDIO.js]
// OUT holds the viewer's module, then landviewGrower = {source, wasm}: the worker's code
// (the grower's glue and WORKER.js) as a string and the grower's WebAssembly in base64;
// then landviewExporter = {source}: the second worker's code (landexport's module with its
// WebAssembly inside, and EXPORT_WORKER.js) as a string, and STUDIO.js; then the 3D view
// (SCENE.mjs with three.js, bundled and minified by esbuild into one function that sets the
// global landviewScene: a module script would be refused from file://); then the page's code.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [out, viewer, growerGlue, growerWasm, worker, sceneEntry, page, exporter, exportWorker, studio] = process.argv.slice(2);
if (!page) {
  console.error('usage: make_page_script.mjs OUT VIEWER.js GROWER.js GROWER.wasm WORKER.js SCENE.mjs PAGE.js [LANDEXPORT.js EXPORT_WORKER.js STUDIO.js]');
  process.exit(2);
}
let esbuild;
try {
  esbuild = await import('esbuild');
} catch (error) {
  console.error(`make_page_script.mjs: esbuild is missing (${error.message}); scripts/install-deps.sh web installs it`);
  process.exit(1);
}
const bundle = esbuild.buildSync({
  entryPoints: [sceneEntry], bundle: true, format: 'iife', globalName: 'landviewScene', minify: true,
  write: false, logLevel: 'error', legalComments: 'inline',
});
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
  '// The 3D view with three.js (MIT licence, three.js authors), bundled.',
  bundle.outputFiles[0].text,
  text(page),
].join('\n');
writeFileSync(out + '.part', script);
renameSync(out + '.part', out);
