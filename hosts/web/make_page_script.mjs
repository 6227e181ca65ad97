// Puts the page's one script together (run by the page's build):
//   node make_page_script.mjs OUT PAGE.mjs VIEWER.js GROWER.js GROWER.wasm WORKER.js
//        LANDEXPORT.js EXPORT_WORKER.js BANDS.js BAND_WORKER.js TABLES.mjs
// PAGE.mjs is the page's entry, an ES module; esbuild bundles it with the modules it imports
// (the downloads and erosion, the worker calls, the 3D view with three.js from node_modules/,
// pinned in package-lock.json) into one classic script, minified: a module script would be
// refused from file://. What the build made is the module 'landview:parts', made here:
//   default   the viewer's module factory (VIEWER.js, its WebAssembly inside)
//   grower    {source, wasm}: the worker's code (the grower's glue and WORKER.js) as a
//             string, and the grower's WebAssembly in base64
//   exporter  {source, helper}: the second worker's code (landexport's module with its
//             WebAssembly inside, and EXPORT_WORKER.js) as a string, and the code of its
//             erosion's helper workers (landexport's band module, BANDS.js, and BAND_WORKER.js)
// and 'landexport:tables' is TABLES.mjs, landexport's table of output formats and the page's
// downloads as the build wrote it (landexport_tables).
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [out, page, viewer, growerGlue, growerWasm, worker, exporter, exportWorker, bands, bandWorker, tables] = process.argv.slice(2);
if (!tables) {
  console.error('usage: make_page_script.mjs OUT PAGE.mjs VIEWER.js GROWER.js GROWER.wasm WORKER.js LANDEXPORT.js EXPORT_WORKER.js BANDS.js BAND_WORKER.js TABLES.mjs');
  process.exit(2);
}
let esbuild;
try {
  esbuild = await import('esbuild');
} catch (error) {
  console.error(`make_page_script.mjs: esbuild is missing (${error.message}); scripts/install-deps.sh web installs it`);
  process.exit(1);
}
const text = (file) => readFileSync(file, 'utf8');

// The module 'landview:parts': the viewer's glue, which declares createLandviewModule, then
// the workers' sources.
function partsModule() {
  return [
    text(viewer),
    'export default createLandviewModule;',
    '// The worker of the page: its code and its compiled-to-be WebAssembly.',
    `export const grower = { source: ${JSON.stringify(text(growerGlue) + '\n' + text(worker))}, ` +
      `wasm: '${readFileSync(growerWasm).toString('base64')}' };`,
    '// The second worker of the page: landexport and its WebAssembly.',
    `export const exporter = { source: ${JSON.stringify(text(exporter) + '\n' + text(exportWorker))}, ` +
      `helper: ${JSON.stringify(text(bands) + '\n' + text(bandWorker))} };`,
  ].join('\n');
}

const parts = {
  name: 'landview-parts',
  setup(build) {
    build.onResolve({ filter: /^landview:parts$/ }, (args) => ({ path: args.path, namespace: 'landview-parts' }));
    build.onResolve({ filter: /^landexport:tables$/ }, () => ({ path: tables }));
    build.onLoad({ filter: /.*/, namespace: 'landview-parts' }, () => ({ contents: partsModule(), loader: 'js' }));
  },
};

const bundle = await esbuild.build({
  entryPoints: [page], bundle: true, format: 'iife', minify: true, write: false, logLevel: 'error',
  legalComments: 'inline', plugins: [parts],
  banner: { js: '// landview\'s page: the viewer, landgen and landexport in WebAssembly, the page\'s code, and the 3D view with three.js (MIT licence, three.js authors).' },
});
writeFileSync(out + '.part', bundle.outputFiles[0].text);
renameSync(out + '.part', out);
