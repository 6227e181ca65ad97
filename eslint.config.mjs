// ESLint over the page's JavaScript (.ci/eslint.sh runs it, and ctest as PageScriptLint):
// the recommended rules, and no function of the page's code over 80 lines; an immediately
// invoked function counts as one too (ESLint leaves those out unless told), since a worker's
// whole body sits in one.
import js from '@eslint/js';
import globals from 'globals';

// What landexport's module declares for the calls appended to it (emscripten's --post-js):
// its runtime and the C functions it exports.
const landexportModule = Object.fromEntries([
  'FS', 'TTY', 'HEAP32', 'HEAPF32', 'HEAPF64', 'HEAPU8', 'HEAPU32', '_free', '_malloc', 'allocateUTF8OnStack',
  'callMain', 'err', 'out', 'quit_', 'stackAlloc', 'stackRestore', 'stackSave',
  '_landexport_erode_grid', '_landexport_eroding_look', '_landexport_forget_erosion', '_landexport_kept_look',
  '_landexport_listen_progress', '_landexport_map_of_grid', '_landexport_offer_kept_erosion', '_landexport_read_grid',
  '_landexport_erode_begin', '_landexport_erode_steps', '_landexport_erode_river_steps', '_landexport_erode_drain',
  '_landexport_erode_view', '_landexport_erode_add_losses', '_landexport_erode_finish', '_landexport_erode_abandon',
  '_landexport_band_input_rows', '_landexport_band_blocks', '_landexport_run_band',
  '_landexport_erode_pipes_begin', '_landexport_erode_pipe_steps', '_landexport_erode_pipes_view',
  '_landexport_erode_pipes_pass', '_landexport_pipe_band_rows', '_landexport_pipe_band_blocks',
  '_landexport_run_pipe_band',
].map((name) => [name, 'writable']));

export default [
  // The build folders (the page's bundle among them) are made, not written.
  { ignores: ['build/', 'build-*/'] },
  js.configs.recommended,
  // The page's own code: its modules, its workers and landexport's calls. The tests, the
  // benchmarks and the scripts keep the recommended rules only: a test file's cases sit in
  // one describe, and a function handed to the page to run there must be whole.
  {
    files: ['hosts/web/*.mjs', 'hosts/web/*.js', 'landexport/web_api.js', 'landexport/band_api.js'],
    rules: { 'max-lines-per-function': ['error', { max: 80, IIFEs: true }] },
  },
  // The page's modules, bundled by esbuild into one script for the browser (the page's
  // build among them is set apart below).
  {
    files: ['hosts/web/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  // The workers' scripts, each after the glue of its WebAssembly module (the page joins
  // them into one worker's source).
  {
    files: ['hosts/web/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.worker, createGrowerModule: 'readonly', createLandexportModule: 'readonly',
        createBandsModule: 'readonly' },
    },
  },
  // landexport's calls, appended to its module (the band calls to the band module too).
  {
    files: ['landexport/web_api.js', 'landexport/band_api.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser, ...globals.node, Module: 'readonly', ...landexportModule } },
  },
  // What runs on Node.js: the page's build, its tests, the benchmarks and the scripts
  // (these also hand functions to the page, which run there).
  {
    files: ['hosts/web/make_page_script.mjs', 'hosts/web/tests/*.mjs', 'landexport/tests/*.mjs', 'bench/*.mjs',
      'scripts/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
