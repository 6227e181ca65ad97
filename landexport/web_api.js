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
