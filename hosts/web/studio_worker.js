// The page's second worker: landexport's own code (createLandexportModule, its WebAssembly
// inside) on a thread of its own, for the downloads and the erosion. The page starts it from
// a blob: URL made of landexport's module and this script when it first needs it.
//
// It holds one input, the file landexport reads (a scene's numbers as the page's grid, an
// include file), and runs the command line's work on it. Messages from the page, answered in
// the order they come:
//   {kind: 'input', id, name, bytes}    -> {kind: 'held', id}
//   {kind: 'export', id, erosion, args, outputs}
//                                       -> {kind: 'exported', id, files} (every file the run
//                                          wrote, {name: Uint8Array}) or {kind: 'exported',
//                                          id, fault, status}; erosion null, or the erosion
//                                          options of an eroded landscape's download (made
//                                          once: the erosion kept is used when it has them)
//   {kind: 'grid', id, erode, args, workers}
//                                       -> {kind: 'grid', id, side, heights, map}: the held
//                                          input's grid as landexport reads it, or erodes it
//                                          (erode true, args the erosion options, on workers
//                                          workers: this one and helpers), and its map;
//                                          after an erosion also look: {materials, stepX,
//                                          stepY}, its points' materials and spacing;
//                                          {kind: 'progress', id, done, total} after each
//                                          step of an erosion; or {kind: 'grid', id, fault}
// Once started ({kind: 'start', helper}: helper, the code of its erosion's helper workers)
// it answers {kind: 'ready', fields}: landexport's erosion options as its --help gives them,
// [{name: 'erode-steps', text: what it is, default: its default's words}], so the page's
// erosion fields are landexport's whatever options it has.
//
// The erosion's step loop runs here (landexport.erodeInBands): each step's drainage in this
// worker's module, the rivers' hillslopes in bands of rows, one here and one on each helper
// worker (band_worker.js with landexport's band module, started for the erosion and let go
// after it). A page from file:// shares no memory with its workers: a band's rows
// go out and come back as messages, their buffers moved, not copied. The bits are the same
// for any count of workers.
// Every answer also gives erosions, the erosions run so far (for the tests: a download after
// an erosion runs none).
'use strict';
// The worker's state: landexport's module once started, the held input's name, the id of
// the call under way, the erosion options of the erosion the module keeps (as JSON), the
// helper workers' code, the helpers of the erosion under way ([{worker, started, waiting:
// Map id -> resolve}]) and the last band's number.
let landexport = null;
let held = null;
let currentId = 0;
let kept = null;
let helperSource = '';
const helpers = [];
let bandIds = 0;

async function start(message) {
  helperSource = message.helper || '';
  landexport = await createLandexportModule({ print: () => {}, printErr: () => {} });
  let lastTold = 0;
  landexport.landexportProgress = (done, total) => {
    const now = Date.now();
    if (done < total && now - lastTold < 50) return;
    lastTold = now;
    self.postMessage({ kind: 'progress', id: currentId, done, total });
  };
}

// The --erode-NAME options of landexport --help, each with its text and the words of its
// "(default ...)".
function erosionFields() {
  const fields = [];
  let field = null;
  for (const line of landexport.runCommand(['--help'], {}).stdout.split('\n')) {
    const head = /^ {2}--(erode-[a-z-]+) \S+\s+(.*)$/.exec(line);
    if (/^ {2}-/.test(line)) field = head ? { name: head[1], text: head[2] } : null;
    else if (field && /^ {6,}\S/.test(line)) field.text += ' ' + line.trim();
    else field = null;
    if (head) fields.push(field);
  }
  for (const f of fields) {
    const words = /\(default ([^)]*)\)/.exec(f.text);
    f.default = words ? words[1] : '';
  }
  return fields;
}

function fault(error) { return String(error && error.message || error).trim(); }

// A helper worker more (band_worker.js).
function startHelper() {
  const url = URL.createObjectURL(new Blob([helperSource], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  const helper = { worker, waiting: new Map() };
  helper.started = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      if (event.data.kind !== 'ready') { reject(new Error('an erosion worker could not start: ' + event.data.message)); return; }
      worker.onmessage = (answer) => {
        const resolve = helper.waiting.get(answer.data.id);
        helper.waiting.delete(answer.data.id);
        if (resolve) resolve(answer.data);
      };
      // A helper lost (out of memory) answers what it was asked with its fault.
      worker.onerror = (failure) => {
        for (const answer of helper.waiting.values()) answer({ fault: 'an erosion worker failed: ' + failure.message });
        helper.waiting.clear();
      };
      resolve();
    };
    worker.onerror = (event) => reject(new Error('an erosion worker failed: ' + event.message));
  });
  worker.postMessage({ kind: 'start' });
  helpers.push(helper);
}

function askHelper(helper, job) {
  const id = ++bandIds;
  return new Promise((resolve) => {
    helper.waiting.set(id, resolve);
    helper.worker.postMessage({ kind: 'band', id, job }, [job.heights.buffer, job.kind.buffer, job.wet.buffer]);
  });
}

// The bands' jobs (all but the first, which runs here), each on a helper of its own,
// started when first needed.
async function runBands(jobs) {
  while (helpers.length < jobs.length) startHelper();
  await Promise.all(helpers.slice(0, jobs.length).map((h) => h.started));
  return Promise.all(jobs.map((job, k) => askHelper(helpers[k], job)));
}

// The helpers let go once an erosion ends: their memory is the tab's.
function stopHelpers() {
  for (const helper of helpers.splice(0)) helper.worker.terminate();
}

// The held input eroded with args on workers workers, kept by the module; gives its heights.
async function erodeHeld(args, workers) {
  kept = null;
  try {
    const eroded = await landexport.erodeInBands(held.bytes, held.name, args, { bands: workers || 1, runBands });
    kept = JSON.stringify(args);
    return eroded;
  } finally {
    stopHelpers();
  }
}

async function exportFiles({ id, erosion, args, outputs, workers }) {
  currentId = id;
  try {
    if (erosion && kept !== JSON.stringify(erosion)) await erodeHeld(erosion, workers);
    const options = erosion ? ['--erode', ...erosion, ...args] : args;
    const files = landexport.exportFiles(held.bytes, held.name, options, outputs, { keptErosion: Boolean(erosion) });
    self.postMessage({ kind: 'exported', id, files, erosions: landexport.erosionsRun }, Object.values(files).map((b) => b.buffer));
  } catch (error) {
    self.postMessage({ kind: 'exported', id, fault: fault(error), status: error.status || 1, erosions: landexport.erosionsRun });
  }
}

async function grid({ id, erode, args, workers }) {
  currentId = id;
  try {
    const { side, heights } = erode ? await erodeHeld(args, workers) : landexport.readGrid(held.bytes, held.name);
    const map = landexport.mapOfGrid(heights, side);
    const look = erode ? landexport.keptLook() : null;
    const moved = look ? [heights.buffer, map.buffer, look.materials.buffer] : [heights.buffer, map.buffer];
    self.postMessage({ kind: 'grid', id, side, heights, map, look, erosions: landexport.erosionsRun }, moved);
  } catch (error) {
    self.postMessage({ kind: 'grid', id, fault: fault(error), erosions: landexport.erosionsRun });
  }
}

async function startWorker(message) {
  try {
    await start(message);
    self.postMessage({ kind: 'ready', fields: erosionFields() });
  } catch (error) {
    self.postMessage({ kind: 'failed', message: fault(error) });
  }
}

function holdInput({ id, name, bytes }) {
  held = { name, bytes: null };  // the module holds the bytes themselves
  kept = null;
  landexport.hold(bytes, name);
  self.postMessage({ kind: 'held', id });
}

// Each message's answer, by its kind; a message of another kind is left unanswered.
const Answers = { start: startWorker, input: holdInput, export: exportFiles, grid };

let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(async () => {
    if (Object.hasOwn(Answers, message.kind)) await Answers[message.kind](message);
  });
};
