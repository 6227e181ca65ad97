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
// Once started it answers {kind: 'ready', fields}: landexport's erosion options as its --help
// gives them, [{name: 'erode-steps', text: what it is, default: its default's words}], so the
// page's erosion fields are landexport's whatever options it has.
// Every answer also gives erosions, the erosions run so far (for the tests: a download after
// an erosion runs none).
'use strict';
(function () {
  let landexport = null;
  let held = null;
  let currentId = 0;
  let kept = null;     // the erosion options of the erosion the module keeps, as JSON

  // The erosion under way, shown as it goes: when its grid was last sent (null outside an
  // erosion).
  let watched = null;
  const ShownEvery = 1000;  // ms between two grids sent, at least

  // The grid as it stands, copied out of the module's memory (before anything there can
  // grow it), with its map and its look.
  function tellGrid(done, total, heights) {
    const side = Math.round(Math.sqrt(heights.length));
    const copy = heights.slice();
    const map = landexport.mapOfGrid(copy, side);
    const look = landexport.erodingLook(copy);
    const moved = look ? [copy.buffer, map.buffer, look.materials.buffer] : [copy.buffer, map.buffer];
    self.postMessage({ kind: 'progress', id: currentId, done, total, side, heights: copy, map, look }, moved);
  }

  async function start() {
    landexport = await createLandexportModule({ print: () => {}, printErr: () => {} });
    let lastTold = 0;
    landexport.landexportProgress = (done, total, heights) => {
      const now = Date.now();
      if (heights && watched && now - watched.at >= ShownEvery && done < total) {
        watched.at = now;
        lastTold = now;
        tellGrid(done, total, heights);
        return;
      }
      if (done < total && now - lastTold < 50) return;
      lastTold = now;
      self.postMessage({ kind: 'progress', id: currentId, done, total });
    };
    landexport.landexportStep = (step, total) => {
      self.postMessage({ kind: 'progress', id: currentId, step, total });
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

  // The held input eroded with args, kept by the module; gives its heights.
  function erodeHeld(args, watch) {
    kept = null;
    watched = watch ? { at: Date.now() } : null;
    try {
      const eroded = landexport.erode(held.bytes, held.name, args);
      kept = JSON.stringify(args);
      return eroded;
    } finally {
      watched = null;
    }
  }

  function exportFiles({ id, erosion, args, outputs }) {
    currentId = id;
    try {
      if (erosion && kept !== JSON.stringify(erosion)) erodeHeld(erosion);
      const options = erosion ? ['--erode', ...erosion, ...args] : args;
      const files = landexport.exportFiles(held.bytes, held.name, options, outputs, { keptErosion: Boolean(erosion) });
      self.postMessage({ kind: 'exported', id, files, erosions: landexport.erosionsRun }, Object.values(files).map((b) => b.buffer));
    } catch (error) {
      self.postMessage({ kind: 'exported', id, fault: fault(error), status: error.status || 1, erosions: landexport.erosionsRun });
    }
  }

  function grid({ id, erode, args }) {
    currentId = id;
    try {
      const { side, heights } = erode ? erodeHeld(args, true) : landexport.readGrid(held.bytes, held.name);
      const map = landexport.mapOfGrid(heights, side);
      const look = erode ? landexport.keptLook() : null;
      const moved = look ? [heights.buffer, map.buffer, look.materials.buffer] : [heights.buffer, map.buffer];
      self.postMessage({ kind: 'grid', id, side, heights, map, look, erosions: landexport.erosionsRun }, moved);
    } catch (error) {
      self.postMessage({ kind: 'grid', id, fault: fault(error), erosions: landexport.erosionsRun });
    }
  }

  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const message = event.data;
    queue = queue.then(async () => {
      if (message.kind === 'start') {
        try {
          await start();
          self.postMessage({ kind: 'ready', fields: erosionFields() });
        } catch (error) {
          self.postMessage({ kind: 'failed', message: fault(error) });
        }
      } else if (message.kind === 'input') {
        held = { name: message.name, bytes: null };  // the module holds the bytes themselves
        kept = null;
        landexport.hold(message.bytes, message.name);
        self.postMessage({ kind: 'held', id: message.id });
      } else if (message.kind === 'export') {
        exportFiles(message);
      } else if (message.kind === 'grid') {
        grid(message);
      }
    });
  };
})();
