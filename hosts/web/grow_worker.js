// The page's worker: landgen (grow_worker.cpp) on a thread of its own, so the fly-over flies
// on while a landscape grows. The page starts it from a blob: URL made of the grower's
// glue (createGrowerModule) and this script, and posts it the compiled WebAssembly.Module
// (a worker of a file:// page can fetch nothing itself).
//
// Messages from the page, answered in the order they come:
//   {kind: 'start', module}                 -> {kind: 'ready'} or {kind: 'failed', message}
//   {kind: 'grow', id, options, seed}       -> {kind: 'step', id, name} for each of landgen's
//                                              steps as it begins, {kind: 'share', id, done,
//                                              total} as Creating Landscape goes on, then
//                                              {kind: 'grown', id, status, lines, map (65,536
//                                              bytes), size}
//   {kind: 'open', id, file}                -> {kind: 'share', id, done, total} as a scene is
//                                              read, then {kind: 'opened', id, map (65,536
//                                              bytes)} or {kind: 'opened', id, fault}: a scene
//                                              or an include file (a File, read where it is)
//   {kind: 'png', id, bytes, whole}         -> {kind: 'png', id, map (65,536 bytes)} with whole
//                                              false, {kind: 'png', id, image: {width,
//                                              height, depth, samples (Float32Array, row by
//                                              row from the top)}} with whole true, or
//                                              {kind: 'png', id, fault}: a PNG height map's
//                                              bytes decoded by the native viewer's reader
//   {kind: 'file', id}                      -> {kind: 'file', id, name, bytes} or
//                                              {kind: 'file', id, fault}
//   {kind: 'mesh', id, map}                 -> {kind: 'mesh', id, mesh}: the 3D view's mesh of
//                                              the map (65,536 bytes) or, with map null, of
//                                              the grown scene; mesh is null when there is
//                                              none. mesh: {n, stepX, stepZ, highest, base,
//                                              chunks: [{centre, low, high, parts: [{step,
//                                              radius, indexSet, positions (Float32Array),
//                                              normals (Int8Array), colours (Uint8Array)}]}],
//                                              indexSets: {name: Uint16Array}} (scene_mesh.h)
//                                              spares: ArrayBuffers of parts let go, filled
//                                              again where one has a part's length
//   {kind: 'mesh', id, grid}                -> the same of an eroded grid: {side, heights
//                                              (Float32Array, row 0 south), materials
//                                              (Uint8Array per point, 255 for none), stepX,
//                                              stepY}, coloured by its materials
//   {kind: 'height', id, column, row}       -> {kind: 'height', id, height}: the last mesh's
//                                              ground there, in world units
//   {kind: 'numbers', id}                   -> {kind: 'numbers', id, bytes} (the held scene's
//                                              numbers, GrowerNumbersPart) or {kind:
//                                              'numbers', id, fault}
'use strict';
// The worker's state: the grower's module once started, the lines it printed for the call
// under way and that call's id, the folders mounted so far, and the calls still to answer.
const worker = { grower: null, lines: [], currentId: 0, opened: 0, queue: Promise.resolve() };

function withText(text, use) {
  const grower = worker.grower;
  const length = grower.lengthBytesUTF8(text) + 1;
  const at = grower._malloc(length);
  grower.stringToUTF8(text, at, length);
  try { return use(at); } finally { grower._free(at); }
}

async function startGrower(module) {
  worker.grower = await createGrowerModule({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
    print: (text) => worker.lines.push(text),
    printErr: (text) => worker.lines.push(text),
    growerStep: (name) => self.postMessage({ kind: 'step', id: worker.currentId, name }),
    growerShare: (done, total) => self.postMessage({ kind: 'share', id: worker.currentId, done, total }),
  });
}

function growLandscape({ id, options, seed }) {
  const grower = worker.grower;
  worker.currentId = id;
  worker.lines = [];
  const status = withText(options.join('\n'), (at) => grower._GrowerGrow(at, seed));
  const answer = { kind: 'grown', id, status, lines: worker.lines, size: grower._GrowerGridSize() };
  if (status === 0) {
    const at = grower._GrowerMap();
    answer.map = grower.HEAPU8.slice(at, at + 65536);
  }
  self.postMessage(answer, answer.map ? [answer.map.buffer] : []);
}

// The file is mounted in a folder of its own through the file system of workers, which
// reads the parts the reader asks for from the File (none of it is copied whole).
function openMap({ id, file }) {
  const grower = worker.grower;
  worker.currentId = id;
  const folder = '/opened-' + ++worker.opened;
  grower.FS.mkdir(folder);
  grower.FS.mount(grower.FS.filesystems.WORKERFS, { files: [file] }, folder);
  let fault;
  try {
    fault = withText(folder + '/' + file.name, (path) => withText(file.name, (name) => grower.UTF8ToString(grower._GrowerOpenMap(path, name))));
  } finally {
    grower.FS.unmount(folder);
    grower.FS.rmdir(folder);
  }
  if (fault !== '') {
    self.postMessage({ kind: 'opened', id, fault });
    return;
  }
  const at = grower._GrowerOpenedMap();
  const map = grower.HEAPU8.slice(at, at + 65536);
  self.postMessage({ kind: 'opened', id, map }, [map.buffer]);
}

// The bytes are copied into the module's memory for the reader, and let go after it.
function decodePng({ id, bytes, whole }) {
  const grower = worker.grower;
  const at = grower._malloc(Math.max(bytes.length, 1));
  let fault = 'not enough memory';
  if (at) {
    grower.HEAPU8.set(bytes, at);
    fault = grower.UTF8ToString(grower._GrowerDecodePng(at, bytes.length, whole ? 1 : 0));
    grower._free(at);
  }
  if (fault !== '') {
    self.postMessage({ kind: 'png', id, fault });
  } else if (whole) {
    const width = grower._GrowerSamplesWidth(), height = grower._GrowerSamplesHeight();
    const depth = grower._GrowerSamplesDepth(), start = grower._GrowerSamples();
    const samples = new Float32Array(grower.HEAPU8.slice(start, start + width * height * 4).buffer);
    grower._GrowerFreeSamples();
    const image = { width, height, depth, samples };
    self.postMessage({ kind: 'png', id, image }, [samples.buffer]);
  } else {
    const map = grower.HEAPU8.slice(grower._GrowerOpenedMap(), grower._GrowerOpenedMap() + 65536);
    self.postMessage({ kind: 'png', id, map }, [map.buffer]);
  }
}

function sendFile({ id }) {
  const grower = worker.grower, lines = worker.lines = [];
  const fault = grower.UTF8ToString(grower._GrowerWriteFile());
  const name = grower.UTF8ToString(grower._GrowerFileName());
  if (fault !== '') {
    self.postMessage({ kind: 'file', id, fault: fault + (lines.length ? ': ' + lines[lines.length - 1] : '') });
    return;
  }
  const bytes = grower.FS.readFile(name);
  grower.FS.unlink(name);
  self.postMessage({ kind: 'file', id, name, bytes }, [bytes.buffer]);
}

// The mesh of the 256 x 256 map, or of the held scene (map null): its JSON.
function startMapMesh(map) {
  const grower = worker.grower;
  let at = 0;
  if (map) {
    at = grower._malloc(map.length);
    grower.HEAPU8.set(map, at);
  }
  const text = grower.UTF8ToString(grower._GrowerBuildMesh(at));
  if (at) grower._free(at);
  return text;
}

// The mesh of an eroded grid (its heights and materials copied in for the call): its JSON.
function startGridMesh({ side, heights, materials, stepX, stepY }) {
  const grower = worker.grower;
  const at = grower._malloc(heights.length * 4), paint = grower._malloc(materials.length);
  grower.HEAPF32.set(heights, at >> 2);
  grower.HEAPU8.set(materials, paint);
  const text = grower.UTF8ToString(grower._GrowerBuildGridMesh(at, paint, side, stepX, stepY));
  grower._free(at);
  grower._free(paint);
  return text;
}

// The spare buffers by their lengths, each length's in a list.
function sparesByLength(spares) {
  const byLength = new Map();
  for (const buffer of spares || []) {
    if (!byLength.has(buffer.byteLength)) byLength.set(buffer.byteLength, []);
    byLength.get(buffer.byteLength).push(buffer);
  }
  return byLength;
}

// The mesh a chunk at a time, each part's vertices in arrays of their own (the page lets
// go of each once it is on the graphics card and gives its buffer back as a spare, filled
// here again when a part has its length), each index set once.
function sendMesh({ id, map, grid: heights, spares }) {
  const grower = worker.grower;
  const text = heights ? startGridMesh(heights) : startMapMesh(map);
  if (text === '') {
    self.postMessage({ kind: 'mesh', id, mesh: null });
    return;
  }
  const grid = JSON.parse(text);
  const result = { ...grid, chunks: [], indexSets: {} };
  const buffers = [];
  const spare = sparesByLength(spares);
  const copy = (which, Type, first, count, size) => {
    const start = grower._GrowerMeshArray(which) + first * size;
    const reused = which !== 3 && spare.get(count * size)?.pop();
    const bytes = reused ? new Uint8Array(reused) : grower.HEAPU8.slice(start, start + count * size);
    if (reused) bytes.set(grower.HEAPU8.subarray(start, start + count * size));
    const array = new Type(bytes.buffer);
    buffers.push(array.buffer);
    return array;
  };
  for (let k = 0; k < grid.chunks; ++k) {
    const chunk = JSON.parse(grower.UTF8ToString(grower._GrowerMeshChunk(k)));
    chunk.parts = chunk.parts.map(([step, first, count, columns, rows, firstIndex, indexCount, radius]) => {
      const key = columns + 'x' + rows;
      if (!result.indexSets[key]) result.indexSets[key] = copy(3, Uint16Array, firstIndex, indexCount, 2);
      return {
        step, radius, indexSet: key,
        positions: copy(0, Float32Array, first * 3, count * 3, 4),
        normals: copy(1, Int8Array, first * 4, count * 4, 1),
        colours: copy(2, Uint8Array, first * 4, count * 4, 1),
      };
    });
    result.chunks[k] = chunk;
  }
  grower._GrowerFreeMesh();
  self.postMessage({ kind: 'mesh', id, mesh: result }, buffers);
}

// The held scene's numbers, a part at a time (the worker's memory holds one part).
function sendNumbers({ id }) {
  const grower = worker.grower;
  const count = grower._GrowerNumberParts();
  const parts = [];
  let length = 0;
  for (let k = 0; k < count; ++k) {
    const size = grower._GrowerNumbersPart(k);
    if (size < 0) break;
    const at = grower._GrowerNumbers();
    parts.push(grower.HEAPU8.slice(at, at + size));
    length += size;
  }
  grower._GrowerNumbersPart(-1);  // lets go of the last part's text
  if (count === 0 || parts.length !== count) {
    self.postMessage({ kind: 'numbers', id, fault: count === 0 ? 'no scene is held' : 'the scene\'s numbers do not fit in memory' });
    return;
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const part of parts) { bytes.set(part, at); at += part.length; }
  parts.length = 0;
  self.postMessage({ kind: 'numbers', id, bytes }, [bytes.buffer]);
}

async function start(message) {
  try {
    await startGrower(message.module);
    self.postMessage({ kind: 'ready' });
  } catch (error) {
    self.postMessage({ kind: 'failed', message: String(error && error.message || error) });
  }
}

function sendHeight({ id, column, row }) {
  self.postMessage({ kind: 'height', id, height: worker.grower._GrowerMeshHeight(column, row) });
}

// Each message's answer, by its kind; a message of another kind is left unanswered.
const Answers = {
  start, grow: growLandscape, open: openMap, png: decodePng, file: sendFile, mesh: sendMesh,
  height: sendHeight, numbers: sendNumbers,
};

self.onmessage = (event) => {
  const message = event.data;
  worker.queue = worker.queue.then(async () => {
    if (Object.hasOwn(Answers, message.kind)) await Answers[message.kind](message);
  });
};
