// The page's second worker: landexport's own code (createLandexportModule, its WebAssembly
// inside) on a thread of its own, for the downloads and the erosion. The page starts it from
// a blob: URL made of landexport's module and this script when it first needs it.
//
// It holds one input, the file landexport reads (a scene's numbers as the page's grid, an
// include file), and runs the command line's work on it. Messages from the page, answered in
// the order they come:
//   {kind: 'input', id, name, bytes}    -> {kind: 'held', id}
//   {kind: 'export', id, args, outputs} -> {kind: 'exported', id, files} (every file the run
//                                          wrote, {name: Uint8Array}) or {kind: 'exported',
//                                          id, fault, status}
//   {kind: 'grid', id, erode, args}     -> {kind: 'grid', id, side, heights, map}: the held
//                                          input's grid as landexport reads it, or erodes it
//                                          (erode true, args the erosion options), and its map;
//                                          {kind: 'progress', id, done, total} after each
//                                          step of an erosion; or {kind: 'grid', id, fault}
'use strict';
(function () {
  let landexport = null;
  let held = null;
  let currentId = 0;

  async function start() {
    landexport = await createLandexportModule({ print: () => {}, printErr: () => {} });
    let lastTold = 0;
    landexport.landexportProgress = (done, total) => {
      const now = Date.now();
      if (done < total && now - lastTold < 50) return;
      lastTold = now;
      self.postMessage({ kind: 'progress', id: currentId, done, total });
    };
  }

  function fault(error) { return String(error && error.message || error).trim(); }

  function exportFiles({ id, args, outputs }) {
    try {
      const files = landexport.exportFiles(held.bytes, held.name, args, outputs);
      self.postMessage({ kind: 'exported', id, files }, Object.values(files).map((b) => b.buffer));
    } catch (error) {
      self.postMessage({ kind: 'exported', id, fault: fault(error), status: error.status || 1 });
    }
  }

  function grid({ id, erode, args }) {
    currentId = id;
    try {
      const { side, heights } = erode ? landexport.erode(held.bytes, held.name, args)
        : landexport.readGrid(held.bytes, held.name);
      const map = landexport.mapOfGrid(heights, side);
      self.postMessage({ kind: 'grid', id, side, heights, map }, [heights.buffer, map.buffer]);
    } catch (error) {
      self.postMessage({ kind: 'grid', id, fault: fault(error) });
    }
  }

  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const message = event.data;
    queue = queue.then(async () => {
      if (message.kind === 'start') {
        try {
          await start();
          self.postMessage({ kind: 'ready' });
        } catch (error) {
          self.postMessage({ kind: 'failed', message: fault(error) });
        }
      } else if (message.kind === 'input') {
        held = { name: message.name, bytes: null };  // the module holds the bytes themselves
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
