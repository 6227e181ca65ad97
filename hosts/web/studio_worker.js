// The page's second worker: landexport's own code (createLandexportModule, its WebAssembly
// inside) on a thread of its own, for the downloads and the erosion. The page starts it from
// a blob: URL made of landexport's module and this script when it first needs it.
//
// It holds one input, the file landexport reads (a scene's numbers as the page's grid, an
// include file), and runs the command line's work on it. Messages from the page, answered in
// the order they come:
//   {kind: 'input', id, name, bytes}    -> {kind: 'held', id}
//   {kind: 'export', id, erosion, args, outputs}
//                                       -> {kind: 'exported', id, files, said} (every file
//                                          the run wrote, {name: Uint8Array}, and what it
//                                          printed on its standard output) or {kind: 'exported',
//                                          id, fault, status}; erosion null, or the erosion
//                                          options of an eroded landscape's download (made
//                                          once: the erosion kept is used when it has them)
//   {kind: 'grid', id, erode, args}     -> {kind: 'grid', id, side, heights, map}: the held
//                                          input's grid as landexport reads it, or erodes it
//                                          (erode true, args the erosion options), and its map;
//                                          after an erosion also look: {materials, stepX,
//                                          stepY}, its points' materials and spacing;
//                                          {kind: 'progress', id, done, total} after each
//                                          step of an erosion, at most once a second (after
//                                          every step when a step takes longer) with the
//                                          grid as it stands: side, heights, map and look
//                                          (its materials by the rule of the erosion's
//                                          end, no lakes or rivers yet); or {kind: 'grid',
//                                          id, fault}
// An export tells {kind: 'progress', id, step, total} for each step landexport names
// ("writing land.glb") and {kind: 'progress', id, done, total} for its units done.
// Once started ({kind: 'start', helper}: helper, the code of its erosion's helper workers)
// it answers {kind: 'ready'}.
//
// The erosion's step loop runs here (landexport.erodeInBands): each step's drainage in this
// worker's module, the rivers' hillslopes and the pipes' passes in bands of rows, one here
// and one on each helper worker (band_worker.js with landexport's band module, started for the erosion and let go
// after it). A page from file:// shares no memory with its workers: a band's rows
// go out and come back as messages, their buffers moved, not copied. The bits are the same
// for any count of workers.
// Every answer also gives erosions, the erosions run so far (for the tests: a download after
// an erosion runs none).
'use strict';
// The worker's state: landexport's module once started, the held input's name, the id of
// the call under way, the erosion options of the erosion the module keeps (as JSON), the
// calls still to answer, the helper workers' code, the helpers of the erosion under way
// ([{thread, started, waiting: Map id -> resolve}]) and the last band's number.
const worker = {
  landexport: null, held: null, currentId: 0, kept: null, queue: Promise.resolve(), watched: null,
  helperSource: '', helpers: [], bandIds: 0,
};
// The erosion under way is shown as it goes: worker.watched is {at}, when its grid was last
// sent (null outside an erosion), at least this many ms apart.
const ShownEvery = 1000;

// The grid as it stands, copied out of the module's memory (before anything there can
// grow it), with its map and its look.
function tellGrid(done, total, heights) {
  const { landexport } = worker;
  const side = Math.round(Math.sqrt(heights.length));
  const copy = heights.slice();
  const map = landexport.mapOfGrid(copy, side);
  const look = landexport.erodingLook(copy);
  const moved = look ? [copy.buffer, map.buffer, look.materials.buffer] : [copy.buffer, map.buffer];
  self.postMessage({ kind: 'progress', id: worker.currentId, done, total, side, heights: copy, map, look }, moved);
}

async function startLandexport(message) {
  worker.helperSource = message.helper || '';
  const landexport = worker.landexport = await createLandexportModule({ print: () => {}, printErr: () => {} });
  let lastTold = 0;
  landexport.landexportProgress = (done, total, heights) => {
    const now = Date.now();
    if (heights && worker.watched && now - worker.watched.at >= ShownEvery && done < total) {
      worker.watched.at = now;
      lastTold = now;
      tellGrid(done, total, heights);
      return;
    }
    if (done < total && now - lastTold < 50) return;
    lastTold = now;
    self.postMessage({ kind: 'progress', id: worker.currentId, done, total });
  };
  landexport.landexportStep = (step, total) => {
    self.postMessage({ kind: 'progress', id: worker.currentId, step, total });
  };
}

function fault(error) { return String(error && error.message || error).trim(); }

// A helper worker more (band_worker.js).
function startHelper() {
  const url = URL.createObjectURL(new Blob([worker.helperSource], { type: 'text/javascript' }));
  const thread = new Worker(url);
  URL.revokeObjectURL(url);
  const helper = { thread, waiting: new Map() };
  helper.started = new Promise((resolve, reject) => {
    thread.onmessage = (event) => {
      if (event.data.kind !== 'ready') { reject(new Error('an erosion worker could not start: ' + event.data.message)); return; }
      thread.onmessage = (answer) => {
        const done = helper.waiting.get(answer.data.id);
        helper.waiting.delete(answer.data.id);
        if (done) done(answer.data);
      };
      // A helper lost (out of memory) answers what it was asked with its fault.
      thread.onerror = (failure) => {
        for (const answer of helper.waiting.values()) answer({ fault: 'an erosion worker failed: ' + failure.message });
        helper.waiting.clear();
      };
      resolve();
    };
    thread.onerror = (event) => reject(new Error('an erosion worker failed: ' + event.message));
  });
  thread.postMessage({ kind: 'start' });
  worker.helpers.push(helper);
}

function askHelper(helper, job) {
  const id = ++worker.bandIds;
  return new Promise((resolve) => {
    helper.waiting.set(id, resolve);
    const arrays = job.pipes ? [job.h, job.w, job.s, job.q, job.sea, job.flow, job.totals] : [job.heights, job.kind, job.wet];
    helper.thread.postMessage({ kind: 'band', id, job }, arrays.map((a) => a.buffer));
  });
}

// The bands' jobs (all but the first, which runs here), each on a helper of its own,
// started when first needed.
async function runBands(jobs) {
  const { helpers } = worker;
  while (helpers.length < jobs.length) startHelper();
  await Promise.all(helpers.slice(0, jobs.length).map((h) => h.started));
  return Promise.all(jobs.map((job, k) => askHelper(helpers[k], job)));
}

// The helpers let go once an erosion ends: their memory is the tab's.
function stopHelpers() {
  for (const helper of worker.helpers.splice(0)) helper.thread.terminate();
}

// The held input eroded with args on workers workers, kept by the module; gives its
// heights. With watch, the grid is sent as it goes.
async function erodeHeld(args, workers, watch) {
  const { landexport, held } = worker;
  worker.kept = null;
  worker.watched = watch ? { at: Date.now() } : null;
  try {
    const eroded = await landexport.erodeInBands(held.bytes, held.name, args, { bands: workers || 1, runBands });
    worker.kept = JSON.stringify(args);
    return eroded;
  } finally {
    worker.watched = null;
    stopHelpers();
  }
}

async function exportFiles({ id, erosion, args, outputs, workers }) {
  const { landexport, held } = worker;
  worker.currentId = id;
  try {
    if (erosion && worker.kept !== JSON.stringify(erosion)) await erodeHeld(erosion, workers, false);
    const options = erosion ? ['--erode', ...erosion, ...args] : args;
    const { files, stdout } = landexport.exportOutputs(held.bytes, held.name, options, outputs, { keptErosion: Boolean(erosion) });
    self.postMessage({ kind: 'exported', id, files, said: stdout, erosions: landexport.erosionsRun },
                     Object.values(files).map((b) => b.buffer));
  } catch (error) {
    self.postMessage({ kind: 'exported', id, fault: fault(error), status: error.status || 1, erosions: landexport.erosionsRun });
  }
}

async function sendGrid({ id, erode, args, workers }) {
  const { landexport, held } = worker;
  worker.currentId = id;
  try {
    const { side, heights } = erode ? await erodeHeld(args, workers, true) : landexport.readGrid(held.bytes, held.name);
    const map = landexport.mapOfGrid(heights, side);
    const look = erode ? landexport.keptLook() : null;
    const moved = look ? [heights.buffer, map.buffer, look.materials.buffer] : [heights.buffer, map.buffer];
    self.postMessage({ kind: 'grid', id, side, heights, map, look, erosions: landexport.erosionsRun }, moved);
  } catch (error) {
    self.postMessage({ kind: 'grid', id, fault: fault(error), erosions: landexport.erosionsRun });
  }
}

async function start(message) {
  try {
    await startLandexport(message);
    self.postMessage({ kind: 'ready' });
  } catch (error) {
    self.postMessage({ kind: 'failed', message: fault(error) });
  }
}

function holdInput({ id, name, bytes }) {
  worker.held = { name, bytes: null };  // the module holds the bytes themselves
  worker.kept = null;
  worker.landexport.hold(bytes, name);
  self.postMessage({ kind: 'held', id });
}

// Each message's answer, by its kind; a message of another kind is left unanswered.
const Answers = { start, input: holdInput, export: exportFiles, grid: sendGrid };

self.onmessage = (event) => {
  const message = event.data;
  worker.queue = worker.queue.then(async () => {
    if (Object.hasOwn(Answers, message.kind)) await Answers[message.kind](message);
  });
};
