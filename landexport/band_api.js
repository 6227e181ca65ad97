// The call of landexport's band module (landexport_bands.js, createBandsModule: the rivers'
// hillslopes of a band of rows alone, web_bands.cpp, for the page's helper workers) and of
// landexport's own module, which carries it too:
//
//   module.runBand(job) -> {rows, losses, heights, kind, wet}
//     One band's sub-steps. job: {model, first, count, y0, y1, substeps, heights, kind, wet}
//     (model the bytes of the step's HillslopeModel, heights, kind and wet the rows [first,
//     first + count) the band reads, as landexport's erodeInBands cuts them): its rows [y0,
//     y1) as a Float32Array at the start of job.heights's buffer (which it overwrites) and
//     its losses as a Float64Array (to the sea and at the edges, sub-step by sub-step, block
//     by block), with the bits of the whole grid's; the job's arrays given back, for the
//     next round to fill again. Throws when the band does not fit in memory.
Module['runBand'] = function (job) {
  if (job.pipes) return landexportRunPipeBand(job);
  var cols = job.heights.length / job.count;
  var blocks = _landexport_band_blocks(job.y0, job.y1);
  var outLength = (job.y1 - job.y0) * cols, lossLength = job.substeps * blocks * 2;
  var at = [_malloc(job.model.length), _malloc(job.heights.length * 4), _malloc(job.count * cols),
            _malloc(job.count * cols), _malloc(outLength * 4), _malloc(lossLength * 8)];
  try {
    if (at.indexOf(0) >= 0) throw new Error('landexport: a band of the erosion: not enough memory');
    HEAPU8.set(job.model, at[0]);
    HEAPF32.set(job.heights, at[1] >> 2);
    HEAPU8.set(job.kind, at[2]);
    HEAPU8.set(job.wet, at[3]);
    if (_landexport_run_band(at[0], job.first, job.count, at[1], at[2], at[3], job.y0, job.y1, job.substeps, at[4], at[5]) !== 0)
      throw new Error('landexport: a band of the erosion: not enough memory');
    var rows = new Float32Array(job.heights.buffer, job.heights.byteOffset, outLength);
    rows.set(HEAPF32.subarray(at[4] >> 2, (at[4] >> 2) + outLength));
    return {rows: rows, losses: HEAPF64.slice(at[5] >> 3, (at[5] >> 3) + lossLength), heights: job.heights,
            kind: job.kind, wet: job.wet};
  } finally {
    at.forEach(function (p) { if (p) _free(p); });
  }
};

//   module.runBand(job) with job.pipes -> {rows, h, w, s, q, sea, flow, totals}
//     One band's pass of the pipes. job: {pipes: true, model, first, count, y0, y1, step,
//     steps, h, w, s, q, sea, flow, totals} (model the bytes of the erosion's PipeModel, h,
//     w, s and sea the rows [first, first + count) the band reads, q their pipes, 4 values a
//     point, flow the band's own rows of the flow map and totals its blocks' running totals,
//     what reached the sea then what was taken from the ground, as landexport's
//     erodeInBands cuts them): rows {h, w, s, q} (its rows [y0, y1), each at the start of
//     the job's array of its kind, which it overwrites), flow and totals added to in place,
//     with the whole grid's bits; the job's arrays given back. Throws when the band does not
//     fit in memory.
function landexportRunPipeBand(job) {
  var cols = job.h.length / job.count, blocks = _landexport_pipe_band_blocks(job.y0, job.y1);
  var own = (job.y1 - job.y0) * cols, inputs = job.h.length;
  var sizes = [job.model.length, inputs * 4, inputs * 4, inputs * 4, inputs * 16, inputs, own * 4, own * 4, own * 4,
               own * 16, own * 4, blocks * 16];
  if (job.flow.length !== own || job.totals.length !== blocks * 2)
    throw new Error('landexport: a band of the erosion: its arrays do not fit its rows');
  var at = sizes.map(function (size) { return _malloc(size); });
  try {
    if (at.indexOf(0) >= 0) throw new Error('landexport: a band of the erosion: not enough memory');
    HEAPU8.set(job.model, at[0]);
    HEAPF32.set(job.h, at[1] >> 2), HEAPF32.set(job.w, at[2] >> 2), HEAPF32.set(job.s, at[3] >> 2);
    HEAPF32.set(job.q, at[4] >> 2), HEAPU8.set(job.sea, at[5]);
    HEAPF32.set(job.flow, at[10] >> 2), HEAPF64.set(job.totals, at[11] >> 3);
    if (_landexport_run_pipe_band(at[0], job.first, job.count, at[1], at[2], at[3], at[4], at[5], job.y0, job.y1,
                                  job.step, job.steps, at[6], at[7], at[8], at[9], at[10], at[11]) !== 0)
      throw new Error('landexport: a band of the erosion: not enough memory');
    var rows = {};
    [['h', 6, 1], ['w', 7, 1], ['s', 8, 1], ['q', 9, 4]].forEach(function (k) {
      var length = own * k[2], array = job[k[0]];
      rows[k[0]] = new Float32Array(array.buffer, array.byteOffset, length);
      rows[k[0]].set(HEAPF32.subarray(at[k[1]] >> 2, (at[k[1]] >> 2) + length));
    });
    job.flow.set(HEAPF32.subarray(at[10] >> 2, (at[10] >> 2) + own));
    job.totals.set(HEAPF64.subarray(at[11] >> 3, (at[11] >> 3) + blocks * 2));
    return {rows: rows, h: job.h, w: job.w, s: job.s, q: job.q, sea: job.sea, flow: job.flow, totals: job.totals};
  } finally {
    at.forEach(function (p) { if (p) _free(p); });
  }
}
