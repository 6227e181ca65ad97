// A helper worker of the page's erosion: landexport's band module (createBandsModule, its
// WebAssembly inside) running the rivers' hillslopes of one band of rows at a time for the
// landexport worker that started it (studio_worker.js), from a blob: URL of this script and
// that module. Messages, answered in turn:
//   {kind: 'start'}          -> {kind: 'ready'}, or {kind: 'failed', message}
//   {kind: 'band', id, job}  -> {kind: 'band', id, rows, losses, heights, kind, wet} (their
//                               buffers moved: the job's own go back, for the next round),
//                               or {kind: 'band', id, fault}: band_api.js's runBand(job)
'use strict';
(function () {
  let bands = null;

  function fault(error) { return String(error && error.message || error).trim(); }

  function runBand({ id, job }) {
    try {
      const done = bands.runBand(job);
      self.postMessage({ kind: 'band', id, ...done }, [done.heights.buffer, done.kind.buffer, done.wet.buffer, done.losses.buffer]);
    } catch (error) {
      self.postMessage({ kind: 'band', id, fault: fault(error) });
    }
  }

  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const message = event.data;
    queue = queue.then(async () => {
      if (message.kind === 'start') {
        try {
          bands = await createBandsModule({ print: () => {}, printErr: () => {} });
          self.postMessage({ kind: 'ready' });
        } catch (error) {
          self.postMessage({ kind: 'failed', message: fault(error) });
        }
      } else if (message.kind === 'band') {
        runBand(message);
      }
    });
  };
})();
