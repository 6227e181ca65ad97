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
