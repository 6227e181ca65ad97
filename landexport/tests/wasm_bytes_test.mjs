// landexport built to WebAssembly (the page's module) against the native program: for
// landscapes made by landgen with its seed fixed, every format with and without erosion,
// each run's files and status compared byte for byte.
//
//   LANDGEN_BIN=... LANDEXPORT_BIN=... LANDEXPORT_WASM=.../landexport.js \
//   LANDEXPORT_BANDS_WASM=.../landexport_bands.js LANDEXPORT_TABLES=.../landexport_tables.mjs \
//   node --test wasm_bytes_test.mjs
//
// Without the module: skipped (status 77) with the reason when emscripten is missing or the
// page's build is off (LANDEXPORT_WASM_EXPECTED unset); a failure when it should be there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const { LANDGEN_BIN, LANDEXPORT_BIN, LANDEXPORT_WASM } = process.env;
if (!fs.existsSync(LANDEXPORT_WASM || '')) {
  if (process.env.LANDEXPORT_WASM_EXPECTED) {
    console.error(`the WebAssembly module ${LANDEXPORT_WASM} was not built`);
    process.exit(1);
  }
  console.log('emscripten (emcc) missing or the page\'s build off: landexport\'s WebAssembly module is not tested');
  process.exit(77);
}
const module = await createRequire(import.meta.url)(LANDEXPORT_WASM)();

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'landexport-wasm-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// The landscapes: landgen's arguments and the file it writes.
const landscapes = [
  { name: 'scene -i6', args: ['-i6'], file: 'SIX.ASC' },
  { name: 'scene -i8 -v2.2 -w0.3', args: ['-i8', '-v2.2', '-w0.3'], file: 'EIGHT.ASC' },
  { name: 'include -t1', args: ['-i7', '-t1'], file: 'MAP.INC' },
];
for (const land of landscapes) {
  const dir = path.join(work, land.file + '.d');
  fs.mkdirSync(dir);
  const made = spawnSync(LANDGEN_BIN, [...land.args, '-n' + land.file], {
    cwd: dir, env: { ...process.env, LANDGEN_SEED: '1234' }, input: '',
  });
  assert.equal(made.status, 0, `landgen ${land.args.join(' ')}: ${made.stderr}`);
  land.bytes = fs.readFileSync(path.join(dir, land.file));
}

// Every extension of the meshes and height maps the page writes (landexport's tables, which
// the build writes): the module is the page's.
const { Downloads, OutputFormats, Options } = await import(pathToFileURL(process.env.LANDEXPORT_TABLES).href);
const everyFormat = OutputFormats
  .filter((f) => ['mesh', 'height map'].includes(f.kind) && Downloads.some((d) => d.format === f.name))
  .flatMap((f) => f.extensions.map((ext) => 'land' + ext));
const erosion = ['--erode', '--erode-model', 'pipes', '--erode-steps', '6', '--erode-seed=5'];
// The runs: options and outputs (every file a run leaves is compared, the .mtl, the
// descriptions, tiles and erosion maps with the outputs named).
const runs = [
  { name: 'every format', args: ['--preview', 'top.png', ...everyFormat] },
  { name: 'every format eroded, with its maps',
    args: [...erosion, '--erosion-maps', 'wear', '--preview', 'top.png', ...everyFormat] },
  { name: 'every format eroded by rivers, with the maps and the network',
    args: ['--erode', '--erode-steps', '3', '--erosion-maps', 'm', '--rivers', 'r.geojson', '--preview', 'top.png',
      ...everyFormat] },
  { name: 'simplified, resampled and padded',
    args: ['--simplify', '0.2', '--size', '97', '--pad', '--base', '3', '--preview', 'top.png', ...everyFormat] },
  { name: 'eroded then resampled into tiles',
    args: [...erosion, '--erode-rain=0.05', '--erode-talus', '1.5', '--size', '65', '--tiles', '2x2',
      'land_{x}_{y}.png', 'land_{x}_{y}.r16', 'land_{x}_{y}.raw', 'land.stl'] },
  { name: 'a preset for an engine', args: ['--for', 'unity', 'terrain'] },
  { name: 'a preset for an engine, textured', args: ['--for', 'blender', '--texture', 'terrain'] },
  { name: 'the preset for Godot, its float heights eroded', args: [...erosion, '--for', 'godot', 'terrain'] },
  { name: 'a usage error', args: ['--simplify', '2', 'land.glb'] },
];

// The native program in a folder of its own: its status, texts and files.
function runNative(land, args) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, land.file), land.bytes);
  const ran = spawnSync(LANDEXPORT_BIN, orderArgs(land, args), {
    cwd: dir, env: { ...process.env, LANDEXPORT_THREADS: '3' },
  });
  const files = {};
  for (const name of fs.readdirSync(dir)) if (name !== land.file) files[name] = fs.readFileSync(path.join(dir, name));
  return { status: ran.status, stdout: ran.stdout.toString().trimEnd(), stderr: ran.stderr.toString().trimEnd(), files };
}

// OPTIONS... INPUT OUTPUTS...: the input goes before the first output name.
function orderArgs(land, args) {
  const takesValue = new Set(Options.filter((o) => !['flag', 'action'].includes(o.kind)).map((o) => o.name));
  const options = [], outputs = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i].startsWith('--')) {
      options.push(args[i]);
      if (takesValue.has(args[i])) options.push(args[++i]);
    } else {
      outputs.push(args[i]);
    }
  }
  return [...options, land.file, ...outputs];
}

for (const land of landscapes)
  for (const run of runs)
    test(`${land.name}: ${run.name}: the module gives the command line's files and status`, () => {
      const native = runNative(land, run.args);
      const wasm = module.runCommand(orderArgs(land, run.args), { [land.file]: land.bytes });
      if (run.name !== 'a usage error') assert.equal(native.status, 0, native.stderr);
      assert.equal(wasm.status, native.status, wasm.stderr);
      assert.equal(wasm.stderr, native.stderr);
      assert.equal(wasm.stdout, native.stdout);
      assert.deepEqual(Object.keys(wasm.files).sort(), Object.keys(native.files).sort());
      for (const name of Object.keys(native.files))
        assert.ok(Buffer.from(wasm.files[name]).equals(native.files[name]), `${name} differs`);
    });

test('exportFiles gives the files of the outputs named, exportOutputs also the lines printed, and both refuse as the command line does', () => {
  const land = landscapes[0];
  const files = module.exportFiles(land.bytes, land.file, ['--erode', '--erode-steps', '4'], ['a.obj', 'a.png']);
  assert.deepEqual(Object.keys(files).sort(), ['a.mtl', 'a.obj', 'a.pgw', 'a.png', 'a.png.aux.xml', 'a.png.json']);
  const native = runNative(land, ['--erode', '--erode-steps', '4', 'a.obj', 'a.png']);
  for (const name of Object.keys(files)) assert.ok(Buffer.from(files[name]).equals(native.files[name]), name);
  const preset = module.exportOutputs(land.bytes, land.file, ['--for', 'godot'], ['t']);
  const nativePreset = runNative(land, ['--for', 'godot', 't']);
  assert.equal(preset.stdout, nativePreset.stdout, 'a preset\'s lines');
  for (const name of Object.keys(nativePreset.files)) assert.ok(Buffer.from(preset.files[name]).equals(nativePreset.files[name]), name);
  assert.throws(() => module.exportFiles(land.bytes, land.file, [], ['a.tif']),
    (e) => e.status === 1 && /a\.tif: GeoTIFF is not in this build/.test(e.message));
  assert.throws(() => module.exportFiles(land.bytes, land.file, ['--size', '1'], ['a.png']),
    (e) => e.status === 2 && e.message === runNative(land, ['--size', '1', 'a.png']).stderr);
});

test('erode gives the heights of landexport --erode, bit for bit', () => {
  const models = [['--erode-model', 'pipes', '--erode-steps', '6', '--erode-seed=5', '--erode-deposition', '0.5'],
    ['--erode-steps', '3', '--erode-years', '20000', '--erode-edges', 'closed']];
  for (const land of landscapes) for (const options of models) {
    const { side, heights } = module.erode(land.bytes, land.file, options);
    // The .obj's vertices are the grid's points in order, Y up: the height is each one's Y.
    const native = runNative(land, ['--erode', ...options, 'land.obj']);
    const ys = native.files['land.obj'].toString().split('\n').filter((l) => l.startsWith('v '))
      .map((l) => Math.fround(Number(l.split(' ')[2])));
    assert.equal(side * side, ys.length, land.name);
    assert.deepEqual(Array.from(heights), ys, land.name);
  }
  assert.throws(() => module.erode(landscapes[0].bytes, landscapes[0].file, ['--erode-steps', '0']),
    (e) => e.status === 2 && /--erode-steps needs a whole number from 1 to 1000000, not '0'/.test(e.message));
  assert.throws(() => module.erode(landscapes[0].bytes, landscapes[0].file, ['--erode-rain', '1']),
    (e) => e.status === 2 && /--erode-rain tunes the pipe model: it needs --erode-model pipes or both/.test(e.message));
});

// The erosion with its steps driven by the script and the rivers' hillslopes and the pipes'
// passes in bands of rows, every band but the first run by the page's helpers' band module (LANDEXPORT_BANDS_WASM):
// the files of the erosion it keeps are the command line's, whatever the bands, on an odd
// side too, with chunks of sub-steps between exchanges.
// A scene of side x side points cut from the south-west corner of a landgen scene's grid of
// n x n, without materials.
function cutScene(land, n, side) {
  const z = [...land.bytes.toString().matchAll(/^Vertex \d+: +X: \S+ +Y: \S+ +Z: (\S+)/gm)].map((m) => m[1]);
  const lines = ['Named object: "Cut"', `Tri-mesh, Vertices: ${side * side}     Faces: ${2 * (side - 1) * (side - 1)}`, 'Vertex list:'];
  for (let y = 0; y < side; ++y)
    for (let x = 0; x < side; ++x) lines.push(`Vertex ${y * side + x}:  X: ${x}.000000     Y: ${y}.000000     Z: ${z[y * n + x]}`);
  lines.push('Face list:');
  let face = 0;
  for (let y = 0; y + 1 < side; ++y)
    for (let x = 0; x + 1 < side; ++x) {
      const i = y * side + x;
      lines.push(`Face ${face++}:    A:${i} B:${i + 1} C:${i + side} AB:1 BC:1 CA:1`);
      lines.push(`Face ${face++}:    A:${i + 1} B:${i + side + 1} C:${i + side} AB:1 BC:1 CA:1`);
    }
  return Buffer.from(lines.join('\n') + '\n');
}

test('erodeInBands keeps landexport --erode\'s erosion on any count of bands', async () => {
  const bandModule = await createRequire(import.meta.url)(process.env.LANDEXPORT_BANDS_WASM)();
  const runBands = (jobs) => Promise.resolve(jobs.map((job) => bandModule.runBand(job)));
  const oddLand = { name: 'a 97 x 97 scene', file: 'ODD.ASC', bytes: cutScene(landscapes[1], 256, 97) };
  const cases = [
    { land: landscapes[1], options: ['--erode-steps', '3', '--erode-diffusion', '0.0005'], bands: [1, 2, 5, 16, 40] },
    { land: oddLand, options: ['--erode-steps', '2', '--erode-diffusion', '0.0004', '--erode-edges', 'closed'], bands: [2, 3, 7] },
    { land: landscapes[0], options: ['--erode-model', 'both', '--erode-steps', '2'], bands: [3] },
    { land: landscapes[1], options: ['--erode-model', 'pipes', '--erode-steps', '9'], bands: [1, 2, 5, 33] },
    { land: oddLand, options: ['--erode-model', 'pipes', '--erode-steps', '6', '--erode-seed=3'], bands: [2, 3, 7] },
    { land: oddLand, options: ['--erode-model', 'both', '--erode-steps', '2'], bands: [1, 4] },
  ];
  const outputs = ['land.r16', 'land.obj'];
  for (const { land, options, bands } of cases) {
    const native = runNative(land, ['--erode', ...options, '--erosion-maps', 'm', ...outputs]);
    assert.equal(native.status, 0, native.stderr);
    for (const count of bands) {
      const told = [];
      module.landexportProgress = (done, total) => told.push(done + '/' + total);
      await module.erodeInBands(land.bytes, land.file, options, { bands: count, runBands });
      module.landexportProgress = undefined;
      const files = module.exportFiles(land.bytes, land.file, ['--erode', ...options, '--erosion-maps', 'm'], outputs,
        { keptErosion: true });
      for (const name of Object.keys(native.files))
        assert.ok(Buffer.from(files[name]).equals(native.files[name]), `${land.name}, ${count} bands: ${name} differs`);
      assert.ok(told.length > 0 && told[told.length - 1].split('/')[0] === told[told.length - 1].split('/')[1], told.join(' '));
      assert.deepEqual(told, told.map((_, k) => `${k + 1}/${told.length}`), `${land.name}, ${count} bands: steps told`);
    }
  }
  await assert.rejects(module.erodeInBands(landscapes[0].bytes, landscapes[0].file, ['--erode-steps', '0']),
    (e) => e.status === 2 && /--erode-steps needs a whole number from 1 to 1000000, not '0'/.test(e.message));
});

test('the page\'s grid refuses heights that are not finite, as the scene reader does', () => {
  for (const z of ['nan', 'inf', '-inf', '1e39']) {
    const grid = new TextEncoder().encode(`landgen grid 2 0\n0\n1\n0\n1\n0\n0\n${z}\n0\n`);
    assert.throws(() => module.readGrid(grid, 'FRACTAL.ASC'),
      (e) => e.status === 1 && /FRACTAL\.ASC: vertex 2: its Z is missing or broken/.test(e.message), z);
  }
  assert.equal(module.readGrid(new TextEncoder().encode('landgen grid 2 0\n0\n1\n0\n1\n0\n0\n0.5\n0\n'), 'FRACTAL.ASC').side, 2);
});

// The pipes' grids: the rivers' end fills the small hollows left after their last step, so
// their last grid told is not quite the result.
test('erode tells the grids on the way: the last is its result, each with the look its end chooses on it', () => {
  const land = landscapes[1];  // with snow, rock and grass
  const models = [['--erode-model', 'pipes', '--erode-steps', '9', '--erode-seed=5'],
    ['--erode-model', 'pipes', '--erode-steps', '13', '--erode-talus', '0.8']];
  const Water = 1;  // the lakes and rivers the end paints, which the grids on the way lack
  for (const options of models) {
    const told = [];
    module.landexportProgress = (done, total, heights) => {
      if (heights) {
        const copy = heights.slice();
        told.push({ done, total, heights: copy, look: module.erodingLook(copy) });
      }
    };
    let eroded;
    try {
      eroded = module.erode(land.bytes, land.file, options);
    } finally {
      module.landexportProgress = undefined;
    }
    assert.ok(told.length >= 2, `${options}: ${told.length} grids told`);
    const last = told[told.length - 1];
    assert.equal(last.done, last.total);
    assert.ok(Buffer.from(last.heights.buffer).equals(Buffer.from(eroded.heights.buffer)), `${options}: the last grid told is the result`);
    const kept = module.keptLook();
    assert.deepEqual([last.look.stepX, last.look.stepY], [kept.stepX, kept.stepY]);
    const differ = kept.materials.filter((m, i) => m !== Water && last.look.materials[i] !== m).length;
    assert.equal(differ, 0, `${options}: points whose material is not the result's`);
    assert.ok(told[0].look.materials.some((m, i) => m !== last.look.materials[i]), `${options}: the look changes on the way`);
  }
  assert.equal(module.erodingLook(new Float32Array(4)), null, 'no erosion runs');
});
