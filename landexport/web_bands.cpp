// The rivers' hillslopes of a band of rows for the page's workers (hillslope_rows.h), on
// arrays the script has put in the module's memory; the band's rows and losses come out
// with the bits the whole grid gives them (web_api.js runs the bands and puts them back).
//
//   landexport_band_input_rows(model, y0, y1, substeps, rows): the rows [rows[0], rows[1])
//   that the band [y0, y1) reads for substeps sub-steps.
//   landexport_band_blocks(y0, y1): the band's blocks of losses.
//   landexport_run_band(model, first, count, heights, kind, wet, y0, y1, substeps, out,
//   losses): substeps sub-steps of the band from its input rows [first, first + count)
//   into out ((y1 - y0) x cols heights) and losses (substeps x blocks pairs of doubles:
//   to the sea, at the edges). Gives 0, or 1 when its scratch does not fit (out is then
//   not made).
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "hillslope_rows.h"
#include "pipe_rows.h"

namespace {

std::vector<float> band_work;  // kept from band to band: the same size each step

}  // namespace

extern "C" void landexport_band_input_rows(const HillslopeModel* model, int y0, int y1, int substeps, uint32_t* rows) {
  FindHillslopeInputRows(*model, uint32_t(y0), uint32_t(y1), uint32_t(substeps), rows[0], rows[1]);
}

extern "C" int landexport_band_blocks(int y0, int y1) { return int(CountHillslopeBlocks(uint32_t(y0), uint32_t(y1))); }

extern "C" int landexport_run_band(const HillslopeModel* model, int first, int count, const float* heights,
                                   const uint8_t* kind, const uint8_t* wet, int y0, int y1, int substeps, float* out,
                                   HillslopeLoss* losses) {
  const HillslopeRows in{uint32_t(first), uint32_t(count), heights, kind, wet};
  try {
    DiffuseHillslopeRows(*model, in, uint32_t(y0), uint32_t(y1), uint32_t(substeps), out, losses, band_work);
  } catch (const std::bad_alloc&) {
    band_work = std::vector<float>();
    return 1;
  } catch (const std::length_error&) {
    band_work = std::vector<float>();
    return 1;
  }
  return 0;
}

// The pipes' passes of a band of rows (pipe_rows.h), the same way:
//
//   landexport_pipe_band_rows(model, y0, y1, steps, rows): the rows [rows[0], rows[1])
//   that the band [y0, y1) reads for a pass of steps steps.
//   landexport_pipe_band_blocks(y0, y1): the band's blocks of totals.
//   landexport_run_pipe_band(model, first, count, h, w, s, q, sea, y0, y1, step, steps,
//   out_h, out_w, out_s, out_q, flow, totals): the pass of steps steps from step `step` of
//   the band from its input rows [first, first + count) (h, w, s and sea cols a row, q 4
//   cols) into out_h, out_w, out_s and out_q (the band's rows; out_q may be q's own rows),
//   adding to flow (the band's rows, or 0 for none) and totals (blocks doubles of what
//   reached the sea, then blocks of what was taken from the ground). Gives 0, or 1 when
//   its scratch does not fit (nothing is then written).
namespace {

PipeBandWork pipe_work;  // kept from pass to pass

}  // namespace

extern "C" void landexport_pipe_band_rows(const PipeModel* model, int y0, int y1, int steps, uint32_t* rows) {
  FindPipeInputRows(*model, uint32_t(y0), uint32_t(y1), uint32_t(steps), rows[0], rows[1]);
}

extern "C" int landexport_pipe_band_blocks(int y0, int y1) { return int(CountPipeBlocks(uint32_t(y0), uint32_t(y1))); }

extern "C" int landexport_run_pipe_band(const PipeModel* model, int first, int count, const float* h, const float* w,
                                        const float* s, const float* q, const uint8_t* sea, int y0, int y1, int step,
                                        int steps, float* out_h, float* out_w, float* out_s, float* out_q,
                                        float* flow, double* totals) {
  const PipeStateRows in{uint32_t(first), uint32_t(count), h, w, s, q, sea};
  const uint32_t blocks = CountPipeBlocks(uint32_t(y0), uint32_t(y1));
  const PipeBandOut out{out_h, out_w, out_s, out_q, flow, totals, totals + blocks};
  try {
    RunPipeRows(*model, in, uint32_t(y0), uint32_t(y1), uint32_t(step), uint32_t(steps), out, pipe_work);
  } catch (const std::bad_alloc&) {
    pipe_work = PipeBandWork();
    return 1;
  } catch (const std::length_error&) {
    pipe_work = PipeBandWork();
    return 1;
  }
  return 0;
}
