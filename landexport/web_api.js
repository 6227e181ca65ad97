// landexport's calls for a page's worker (or Node.js), on the module that
// createLandexportModule() resolves to. Each call works in a folder of its own in the
// module's memory file system, made and removed around it, and runs on the calling thread.
//
//   module.runCommand(args, inputs) -> {status, stdout, stderr, files}
//     The command line itself: `landexport ARGS...` with the files of inputs ({name:
//     Uint8Array or string}) in the folder. status is the command line's (0, 1 or 2),
//     stdout and stderr its texts, files every file the run left there besides the inputs
//     ({name: Uint8Array}: the outputs with their .mtl, .json descriptions, tiles and
//     erosion maps). Throws only when a name is not a plain file name.
//   module.exportFiles(inputBytes, inputName, options, outputNames, how) -> {name: Uint8Array}
//     `landexport OPTIONS... INPUTNAME OUTPUTNAMES...` on inputBytes; the files written.
//     Throws an Error whose message is landexport's (and whose status is its exit status)
//     when the run fails. With how.keptErosion true and --erode among the options, the run
//     takes the landscape the last erode() left (and its maps) instead of reading and
//     eroding the input again: the caller gives it only for the same held input and the
//     same erosion options, and the files are then those of the whole run, to the bit.
//     While it runs, module.landexportStep(what, total), when set, is told each step the
//     run names ("writing land.glb", with the units it counts, or 0), and
//     module.landexportProgress(done, total) the units of it done.
//   module.exportOutputs(inputBytes, inputName, options, outputNames, how) -> {files, stdout}
//     The same, with what the run printed on its standard output (a preset's import numbers).
//   module.erode(inputBytes, inputName, options) -> {side, heights}
//     The landscape read as landexport reads it and eroded with --erode's options
//     (['--erode-steps', '40'], '--erode-seed=3', ...), one thread: heights is a
//     Float32Array of side x side values, grid row 0 (south) first, with the bits that
//     `landexport --erode` gives the same options. Throws like exportFiles. While it runs,
//     module.landexportProgress(done, total, heights), when set, is called after each step:
//     heights, where the step ends a whole grid, a Float32Array over the module's memory of
//     the grid as it stands (side x side, row 0 south; valid only during the call), else
//     undefined; module.erodingLook(heights) then gives the look of the landscape being
//     eroded with those heights ({materials, stepX, stepY} as keptLook's, the materials
//     chosen on them by the rule of the erosion's end, without its lakes and rivers).
//   module.erodeInBands(inputBytes, inputName, options, how) -> promise of {side, heights}
//     The same erosion (the same bits, the same erosion kept), with the step loop here: each
//     step's drainage in the module, then the rivers' hillslopes in how.bands bands of rows
//     (default 1), a chunk of sub-steps at a time, and the pipes' passes (--erode-model pipes
//     or both) in as many bands: the first band here, on the grid itself,
//     and every other band's job given to how.runBands(jobs) (a promise of their results,
//     in order; default: each run here by runBand), which sends them before the first runs.
//     module.landexportProgress(done, total, heights) is called after each step,
//     heights a Float32Array over the module's memory of the grid as it stands then (valid
//     only during the call). Rejects like erode().
//   module.runBand(job): band_api.js's, which this module also carries.
//   module.readGrid(inputBytes, inputName) -> {side, heights}
//     The same without the erosion: the grid as landexport reads it.
//   module.hold(inputBytes, inputName)
//     Keeps inputBytes as the held input (the memory file system takes the array itself, no
//     copy): exportFiles, erode and readGrid given null for inputBytes read it under
//     inputName (a link to it in their folder), so a large input is not copied for each run.
//     The erosion erode() kept is let go.
//   module.erosionsRun
//     The erosions the module has run: one per erode(), and one per exportFiles() with
//     --erode that did not take a kept erosion.
//   module.keptLook() -> {materials, stepX, stepY} or null
//     How the erosion erode() kept looks, for the page's 3D view: its points' materials
//     (a Uint8Array of side x side, row 0 south, 255 where the landscape has none) and its
//     grid's spacing; null when none is kept.
//   module.mapOfGrid(heights, side) -> Uint8Array
//     The viewer's 65,536-byte map of a side x side grid (row 0 south), by the rule of every
//     map that is not an include file.
var landexportRuns = 0;
Module['erosionsRun'] = 0;

// exit() in the command line ends the call, not the process: under Node.js emscripten's own
// way would also leave the status as the process's exit code.
quit_ = function (status, toThrow) { throw toThrow; };

function landexportCheckName(name) {
  if (typeof name !== 'string' || name === '' || name === '.' || name === '..' || name.indexOf('/') >= 0 ||
      name.charAt(0) === '-')
    throw new Error('landexport: ' + JSON.stringify(name) + ' is not a plain file name');
}

// Calls the C function entry(argc, argv) with "landexport" and args as its arguments.
function landexportCallWithArgs(entry, args) {
  var stack = stackSave();
  try {
    var argc = args.length + 1;
    var argv = stackAlloc((argc + 1) * 4);
    HEAP32[argv >> 2] = allocateUTF8OnStack('landexport');
    for (var i = 1; i < argc; i++) HEAP32[(argv >> 2) + i] = allocateUTF8OnStack(String(args[i - 1]));
    HEAP32[(argv >> 2) + argc] = 0;
    return entry(argc, argv);
  } finally {
    stackRestore(stack);
  }
}

var landexportHeldFolder = '/landexport-held';

Module['hold'] = function (inputBytes, inputName) {
  landexportCheckName(inputName);
  if (!FS.analyzePath(landexportHeldFolder).exists) FS.mkdir(landexportHeldFolder);
  FS.readdir(landexportHeldFolder).forEach(function (name) {
    if (name !== '.' && name !== '..') FS.unlink(landexportHeldFolder + '/' + name);
  });
  _landexport_forget_erosion();
  FS.writeFile(landexportHeldFolder + '/' + inputName, inputBytes, {canOwn: true});
};

// An input of null is the held one of that name, linked into the run's folder.
function landexportRunIn(call, args, inputs) {
  inputs = inputs || {};
  var names = Object.keys(inputs);
  names.forEach(landexportCheckName);
  var dir = '/landexport-run-' + (++landexportRuns);
  var stdout = [], stderr = [];
  var savedOut = out, savedErr = err;
  var home = FS.cwd();
  FS.mkdir(dir);
  try {
    FS.chdir(dir);
    names.forEach(function (name) {
      if (inputs[name] === null) FS.symlink(landexportHeldFolder + '/' + name, name);
      else FS.writeFile(name, inputs[name]);
    });
    out = function (text) { stdout.push(text); };
    err = function (text) { stderr.push(text); };
    var status = call(args);
    // Texts left without their line end are sent too.
    if (typeof TTY !== 'undefined' && FS.streams[1] && FS.streams[1].tty) TTY.default_tty_ops.flush(FS.streams[1].tty);
    if (typeof TTY !== 'undefined' && FS.streams[2] && FS.streams[2].tty) TTY.default_tty1_ops.flush(FS.streams[2].tty);
    var files = {};
    FS.readdir('.').forEach(function (name) {
      if (name === '.' || name === '..' || names.indexOf(name) >= 0) return;
      if (FS.isFile(FS.stat(name).mode)) files[name] = FS.readFile(name);
    });
    return {status: status, stdout: stdout.join('\n'), stderr: stderr.join('\n'), files: files};
  } finally {
    out = savedOut;
    err = savedErr;
    FS.chdir(home);
    FS.readdir(dir).forEach(function (name) {
      if (name !== '.' && name !== '..') FS.unlink(dir + '/' + name);
    });
    FS.rmdir(dir);
  }
}

function landexportFailure(result) {
  var e = new Error(result.stderr || 'landexport: failed with status ' + result.status);
  e.status = result.status;
  return e;
}

Module['runCommand'] = function (args, inputs) {
  return landexportRunIn(function (a) { return callMain(a); }, args.map(String), inputs);
};

Module['exportOutputs'] = function (inputBytes, inputName, options, outputNames, how) {
  landexportCheckName(inputName);
  outputNames.forEach(landexportCheckName);
  var inputs = {};
  inputs[inputName] = inputBytes;
  var result, untaken = 0;
  _landexport_offer_kept_erosion(how && how.keptErosion ? 1 : 0);
  _landexport_listen_progress(1);
  try {
    result = Module['runCommand'](options.concat([inputName], outputNames), inputs);
  } finally {
    _landexport_listen_progress(0);
    untaken = _landexport_offer_kept_erosion(0);
  }
  if (result.status === 0 && options.indexOf('--erode') >= 0 && (untaken || !(how && how.keptErosion))) Module['erosionsRun']++;
  if (result.status !== 0) throw landexportFailure(result);
  return {files: result.files, stdout: result.stdout};
};

Module['exportFiles'] = function (inputBytes, inputName, options, outputNames, how) {
  return Module['exportOutputs'](inputBytes, inputName, options, outputNames, how).files;
};

function landexportGridOf(entry, inputBytes, inputName, options) {
  landexportCheckName(inputName);
  var inputs = {};
  inputs[inputName] = inputBytes;
  var heightsName = inputName === 'heights.f32' ? 'heights-out.f32' : 'heights.f32';
  var result = landexportRunIn(function (a) { return landexportCallWithArgs(entry, a); },
                               options.map(String).concat([inputName, heightsName]), inputs);
  if (result.status !== 0) throw landexportFailure(result);
  var bytes = result.files[heightsName];
  var heights = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4).slice();
  return {side: Math.round(Math.sqrt(heights.length)), heights: heights};
}

Module['erode'] = function (inputBytes, inputName, options) {
  Module['erosionsRun']++;
  return landexportGridOf(_landexport_erode_grid, inputBytes, inputName, options);
};

// Sub-steps a band runs between two exchanges of its edge rows: as many halo rows on each
// side, so fewer make more messages and more make more rows computed twice.
var landexportBandSubsteps = 32;

// Runs a step call (drain, finish) in a folder of its own, for its messages; throws on failure.
function landexportStepCall(entry, args) {
  var result = landexportRunIn(function (a) { return landexportCallWithArgs(entry, a); }, args, {});
  if (result.status !== 0) {
    _landexport_erode_abandon();
    throw landexportFailure(result);
  }
  return result;
}

// The step's hillslopes as the module shows them: its arrays' addresses and the model's bytes.
function landexportHillslopeView() {
  var at = _malloc(9 * 8);
  try {
    _landexport_erode_view(at);
    var f = HEAPF64.subarray(at >> 3, (at >> 3) + 9);
    return {heights: f[0], kind: f[1], wet: f[2], substeps: f[3], cols: f[4], rows: f[5],
            model: HEAPU8.slice(f[6], f[6] + f[7]), modelAt: f[6], spare: f[8]};
  } finally {
    _free(at);
  }
}

// A copy of count values of view from start, into the array given back by the round before
// when it has that length.
function landexportCopyOut(view, start, count, again) {
  var copy = again && again.length === count ? again : new view.constructor(count);
  copy.set(view.subarray(start, start + count));
  return copy;
}

// The bands for substeps sub-steps: the rows cut at whole blocks, each with the rows it
// reads; every band but the first with those rows copied out as its job, into the arrays
// of the round before (pool[k], {heights, kind, wet}) where they fit.
function landexportBands(view, bands, substeps, pool) {
  var blocks = _landexport_band_blocks(0, view.rows);
  bands = Math.max(1, Math.min(bands, blocks));
  var cut = [];
  var rowsAt = _malloc(8);
  try {
    for (var k = 0; k < bands; k++) {
      var y0 = Math.min(view.rows, Math.floor(blocks * k / bands) * 16);
      var y1 = Math.min(view.rows, Math.floor(blocks * (k + 1) / bands) * 16);
      _landexport_band_input_rows(view.modelAt, y0, y1, substeps, rowsAt);
      var first = HEAPU32[rowsAt >> 2], last = HEAPU32[(rowsAt >> 2) + 1];
      var job = {model: view.model, first: first, count: last - first, y0: y0, y1: y1, substeps: substeps};
      if (k > 0) {
        var from = first * view.cols, count = (last - first) * view.cols, again = pool[k] || {};
        job.heights = landexportCopyOut(HEAPF32, (view.heights >> 2) + from, count, again.heights);
        job.kind = landexportCopyOut(HEAPU8, view.kind + from, count, again.kind);
        job.wet = landexportCopyOut(HEAPU8, view.wet + from, count, again.wet);
      }
      cut.push(job);
    }
  } finally {
    _free(rowsAt);
  }
  return cut;
}

// The first band run here on the grid itself, its rows into the spare grid till the others
// are in: gives its losses.
function landexportRunFirstBand(view, band) {
  var blocks = _landexport_band_blocks(band.y0, band.y1), length = band.substeps * blocks * 2;
  var at = _malloc(length * 8);
  try {
    if (!at || _landexport_run_band(view.modelAt, band.first, band.count, view.heights + band.first * view.cols * 4,
                                    view.kind + band.first * view.cols, view.wet + band.first * view.cols, band.y0,
                                    band.y1, band.substeps, view.spare + band.y0 * view.cols * 4, at) !== 0)
      throw new Error('landexport: a band of the erosion: not enough memory');
    return HEAPF64.slice(at >> 3, (at >> 3) + length);
  } finally {
    if (at) _free(at);
  }
}

// The bands' rows put back into the grid (the first's from the spare grid) and their losses
// added, block by block in order.
function landexportPutBandsBack(view, bands, results, substeps) {
  var blocks = _landexport_band_blocks(0, view.rows);
  var losses = new Float64Array(substeps * blocks * 2);
  bands.forEach(function (band, k) {
    var result = results[k];
    if (result.fault) throw new Error(result.fault);
    var at = (view.heights >> 2) + band.y0 * view.cols;
    if (k === 0) HEAPF32.copyWithin(at, (view.spare >> 2) + band.y0 * view.cols, (view.spare >> 2) + band.y1 * view.cols);
    else HEAPF32.set(result.rows, at);
    var own = _landexport_band_blocks(band.y0, band.y1), first = band.y0 / 16;
    for (var s = 0; s < substeps; s++)
      losses.set(result.losses.subarray(s * own * 2, (s + 1) * own * 2), (s * blocks + first) * 2);
  });
  var at = _malloc(losses.length * 8);
  try {
    HEAPF64.set(losses, at >> 3);
    _landexport_erode_add_losses(at, substeps);
  } finally {
    _free(at);
  }
}

// The pipes' state as the module shows it between passes: its arrays' addresses, the side,
// the model's bytes and the steps done.
function landexportPipesView() {
  var at = _malloc(15 * 8);
  try {
    _landexport_erode_pipes_view(at);
    var f = HEAPF64.slice(at >> 3, (at >> 3) + 15);
    return {modelAt: f[0], model: HEAPU8.slice(f[0], f[0] + f[1]), cols: f[2], h: f[3], w: f[4], s: f[5], q: f[6],
            sea: f[7], nextH: f[8], nextW: f[9], nextS: f[10], flow: f[11], lost: f[12], moved: f[13], done: f[14]};
  } finally {
    _free(at);
  }
}

// Rows per block of the pipes' totals (pipe_rows.h's PipeBlockRows), the unit of their bands.
var landexportPipeBlockRows = 8;

// The bands of a pass of steps steps of the pipes, cut as landexportBands cuts the rivers':
// every band but the first with its input rows, its own rows' flow and its blocks' totals
// copied out as its job.
function landexportPipeBands(view, bands, steps, pool) {
  var n = view.cols, blocks = _landexport_pipe_band_blocks(0, n);
  bands = Math.max(1, Math.min(bands, blocks));
  var cut = [];
  var rowsAt = _malloc(8);
  try {
    for (var k = 0; k < bands; k++) {
      var y0 = Math.min(n, Math.floor(blocks * k / bands) * landexportPipeBlockRows);
      var y1 = Math.min(n, Math.floor(blocks * (k + 1) / bands) * landexportPipeBlockRows);
      _landexport_pipe_band_rows(view.modelAt, y0, y1, steps, rowsAt);
      var first = HEAPU32[rowsAt >> 2], last = HEAPU32[(rowsAt >> 2) + 1];
      var job = {pipes: true, model: view.model, first: first, count: last - first, y0: y0, y1: y1, step: view.done,
                 steps: steps};
      if (k > 0) {
        var from = first * n, count = (last - first) * n, again = pool[k] || {};
        job.h = landexportCopyOut(HEAPF32, (view.h >> 2) + from, count, again.h);
        job.w = landexportCopyOut(HEAPF32, (view.w >> 2) + from, count, again.w);
        job.s = landexportCopyOut(HEAPF32, (view.s >> 2) + from, count, again.s);
        job.q = landexportCopyOut(HEAPF32, (view.q >> 2) + 4 * from, 4 * count, again.q);
        job.sea = landexportCopyOut(HEAPU8, view.sea + from, count, again.sea);
        job.flow = landexportCopyOut(HEAPF32, (view.flow >> 2) + y0 * n, (y1 - y0) * n, again.flow);
        var b0 = y0 / landexportPipeBlockRows, own = _landexport_pipe_band_blocks(y0, y1);
        job.totals = again.totals && again.totals.length === 2 * own ? again.totals : new Float64Array(2 * own);
        job.totals.set(HEAPF64.subarray((view.lost >> 3) + b0, (view.lost >> 3) + b0 + own));
        job.totals.set(HEAPF64.subarray((view.moved >> 3) + b0, (view.moved >> 3) + b0 + own), own);
      }
      cut.push(job);
    }
  } finally {
    _free(rowsAt);
  }
  return cut;
}

// The first band of a pass run here on the state itself: its rows into the next arrays, its
// pipes in place, its flow and totals added to where they are.
function landexportRunFirstPipeBand(view, band) {
  var n = view.cols, b0 = band.y0 / landexportPipeBlockRows, own = _landexport_pipe_band_blocks(band.y0, band.y1);
  var totals = _malloc(own * 16);
  try {
    if (!totals) throw new Error('landexport: a band of the erosion: not enough memory');
    HEAPF64.copyWithin(totals >> 3, (view.lost >> 3) + b0, (view.lost >> 3) + b0 + own);
    HEAPF64.copyWithin((totals >> 3) + own, (view.moved >> 3) + b0, (view.moved >> 3) + b0 + own);
    var from = band.first * n * 4, to = band.y0 * n * 4;
    if (_landexport_run_pipe_band(view.modelAt, band.first, band.count, view.h + from, view.w + from, view.s + from,
                                  view.q + 4 * from, view.sea + band.first * n, band.y0, band.y1, band.step,
                                  band.steps, view.nextH + to, view.nextW + to, view.nextS + to, view.q + 4 * to,
                                  view.flow + to, totals) !== 0)
      throw new Error('landexport: a band of the erosion: not enough memory');
    HEAPF64.copyWithin((view.lost >> 3) + b0, totals >> 3, (totals >> 3) + own);
    HEAPF64.copyWithin((view.moved >> 3) + b0, (totals >> 3) + own, (totals >> 3) + 2 * own);
  } finally {
    if (totals) _free(totals);
  }
}

// The other bands' rows, pipes, flow and totals put back into the state.
function landexportPutPipeBandsBack(view, bands, results) {
  var n = view.cols;
  bands.forEach(function (band, k) {
    var result = results[k];
    if (result.fault) throw new Error(result.fault);
    if (k === 0) return;
    var at = band.y0 * n, b0 = band.y0 / landexportPipeBlockRows, own = result.totals.length / 2;
    HEAPF32.set(result.rows.h, (view.nextH >> 2) + at);
    HEAPF32.set(result.rows.w, (view.nextW >> 2) + at);
    HEAPF32.set(result.rows.s, (view.nextS >> 2) + at);
    HEAPF32.set(result.rows.q, (view.q >> 2) + 4 * at);
    HEAPF32.set(result.flow, (view.flow >> 2) + at);
    HEAPF64.set(result.totals.subarray(0, own), (view.lost >> 3) + b0);
    HEAPF64.set(result.totals.subarray(own), (view.moved >> 3) + b0);
  });
}

// The pipes' passes (after the rivers' steps, when both run), their bands as the rivers'
// hillslopes' are run; each step told to landexportProgress, the grid with a pass's last.
async function landexportErodePipes(bands, runBands, riverSteps, total) {
  landexportStepCall(_landexport_erode_pipes_begin, [String(bands)]);
  var steps = _landexport_erode_pipe_steps(), pool = [];
  for (var done = 0; done < steps; done += 4) {
    var pass = Math.min(4, steps - done);
    var view = landexportPipesView();
    var cut = landexportPipeBands(view, bands, pass, pool);
    var away = runBands(cut.slice(1));  // sent before the first band runs here
    landexportRunFirstPipeBand(view, cut[0]);
    var results = [{}].concat(await away);
    landexportPutPipeBandsBack(landexportPipesView(), cut, results);
    pool = results;
    var seen = _landexport_erode_pipes_pass(pass);
    if (!Module.landexportProgress) continue;
    var grid = HEAPF32.subarray(seen >> 2, (seen >> 2) + view.cols * view.cols);
    for (var j = 1; j <= pass; j++) Module.landexportProgress(riverSteps + done + j, total, j === pass ? grid : undefined);
  }
}

Module['erodeInBands'] = async function (inputBytes, inputName, options, how) {
  how = how || {};
  var bands = how.bands || 1;
  var runBands = how.runBands || function (jobs) { return Promise.resolve(jobs.map(Module['runBand'])); };
  landexportCheckName(inputName);
  var inputs = {};
  inputs[inputName] = inputBytes;
  Module['erosionsRun']++;
  var begun = landexportRunIn(function (a) { return landexportCallWithArgs(_landexport_erode_begin, a); },
                              options.map(String).concat([inputName]), inputs);
  if (begun.status !== 0) throw landexportFailure(begun);
  try {
    var total = _landexport_erode_steps(), steps = _landexport_erode_river_steps();
    var pool = [];  // the bands' arrays, given back with their results
    for (var step = 0; step < steps; step++) {
      landexportStepCall(_landexport_erode_drain, []);
      var view = landexportHillslopeView();
      for (var done = 0; done < view.substeps; done += landexportBandSubsteps) {
        var substeps = Math.min(landexportBandSubsteps, view.substeps - done);
        var cut = landexportBands(view, bands, substeps, pool);
        var away = runBands(cut.slice(1));  // sent before the first band runs here
        var here = {losses: landexportRunFirstBand(view, cut[0])};
        var results = [here].concat(await away);
        landexportPutBandsBack(landexportHillslopeView(), cut, results, substeps);
        pool = results;
      }
      if (Module.landexportProgress) {
        var grid = landexportHillslopeView();  // the grid as it stands after the step
        Module.landexportProgress(step + 1, total, HEAPF32.subarray(grid.heights >> 2, (grid.heights >> 2) + grid.cols * grid.rows));
      }
    }
    if (total > steps) await landexportErodePipes(bands, runBands, steps, total);
    var heightsName = 'heights.f32';
    var bytes = landexportStepCall(_landexport_erode_finish, [heightsName]).files[heightsName];
  } catch (error) {
    _landexport_erode_abandon();
    throw error;
  }
  var heights = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4).slice();
  return {side: Math.round(Math.sqrt(heights.length)), heights: heights};
};

Module['readGrid'] = function (inputBytes, inputName) {
  return landexportGridOf(_landexport_read_grid, inputBytes, inputName, []);
};

Module['mapOfGrid'] = function (heights, side) {
  var at = _malloc(heights.length * 4);
  var map = _malloc(65536);
  try {
    HEAPF32.set(heights, at >> 2);
    _landexport_map_of_grid(at, side, map);
    return HEAPU8.slice(map, map + 65536);
  } finally {
    _free(at);
    _free(map);
  }
};

// The look entry(materials, steps) gives: {materials, stepX, stepY}, or null.
function landexportLookOf(entry) {
  var steps = _malloc(16);
  var at = 0;
  try {
    var side = entry(0, 0);  // its side only
    if (side === 0) return null;
    at = _malloc(side * side);
    entry(at, steps);
    return {materials: HEAPU8.slice(at, at + side * side), stepX: HEAPF64[steps >> 3], stepY: HEAPF64[(steps >> 3) + 1]};
  } finally {
    if (at) _free(at);
    _free(steps);
  }
}

Module['keptLook'] = function () { return landexportLookOf(_landexport_kept_look); };

Module['erodingLook'] = function (heights) {
  var at = _malloc(heights.length * 4);
  try {
    HEAPF32.set(heights, at >> 2);
    return landexportLookOf(function (materials, steps) { return _landexport_eroding_look(at, materials, steps); });
  } finally {
    _free(at);
  }
};
