// A helper worker of the page's erosion: landexport's band module (createBandsModule, its
// WebAssembly inside) running the rivers' hillslopes or the pipes' pass of one band of rows
// at a time for the landexport worker that started it (studio_worker.js), from a blob: URL
// of this script and that module. Messages, answered in turn:
//   {kind: 'start'}          -> {kind: 'ready'}, or {kind: 'failed', message}
//   {kind: 'band', id, job}  -> {kind: 'band', id, rows, losses, heights, kind, wet} (their
//                               buffers moved: the job's own go back, for the next round),
//                               or {kind: 'band', id, fault}: band_api.js's runBand(job);
//                               for a pass of the pipes, {kind: 'band', id, rows, h, w, s,
//                               q, sea, flow, totals} the same way
'use strict';
(function () {
  let bands = null;

  function fault(error) { return String(error && error.message || error).trim(); }

  function runBand({ id, job }) {
    try {
      const done = bands.runBand(job);
      const arrays = done.rows.h ? [done.h, done.w, done.s, done.q, done.sea, done.flow, done.totals]
        : [done.heights, done.kind, done.wet, done.losses];
      self.postMessage({ kind: 'band', id, ...done }, arrays.map((a) => a.buffer));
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
