#include "hillslope_rows.h"

#include <algorithm>

#include "flow_routing.h"

namespace {

// The index step to each neighbour in a run of whole rows.
struct NeighbourSteps {
  int64_t offset[8];
};

NeighbourSteps MakeNeighbourSteps(uint32_t cols) {
  NeighbourSteps steps;
  for (int k = 0; k < 8; ++k) steps.offset[k] = int64_t{NeighbourY[k]} * cols + NeighbourX[k];
  return steps;
}

// The neighbours of (x, y) on the grid: bit k for neighbour k.
unsigned NeighboursOnGrid(const HillslopeModel& m, uint32_t x, uint32_t y) {
  if (x > 0 && y > 0 && x + 1 < m.cols && y + 1 < m.rows) return 0xFF;
  unsigned mask = 0;
  for (int k = 0; k < 8; ++k) {
    const int64_t nx = int64_t{x} + NeighbourX[k], ny = int64_t{y} + NeighbourY[k];
    if (nx >= 0 && ny >= 0 && nx < m.cols && ny < m.rows) mask |= 1u << k;
  }
  return mask;
}

// The change of the land point at i of src in a sub-step from its neighbours in mask, and
// what left it for the outlets.
inline double ChangeOfPoint(const HillslopeModel& m, const NeighbourSteps& steps, const HillslopeRows& src, size_t i,
                            unsigned mask, HillslopeLoss& loss) {
  const double hi = src.heights[i];
  double change = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(mask & (1u << k))) continue;
    const size_t n = size_t(int64_t(i) + steps.offset[k]);
    const double hn = src.heights[n];
    double flux = m.creep[k] * (hn - hi);
    if (!src.wet[i] && !src.wet[n]) {
      if (hi - hn > m.rise[k]) flux -= m.slide * (hi - hn - m.rise[k]);
      else if (hn - hi > m.rise[k] && src.kind[n] == LandPoint) flux += m.slide * (hn - hi - m.rise[k]);
    }
    change += flux;
    // What goes to an outlet leaves the grid there.
    if (src.kind[n] == SeaOutlet) loss.sea -= flux * m.cell;
    else if (src.kind[n] == EdgeOutlet) loss.edges -= flux * m.cell;
  }
  return change;
}

// One sub-step of grid row y (held in src) into dst, that row's cols heights.
void DiffuseRow(const HillslopeModel& m, const NeighbourSteps& steps, const HillslopeRows& src, uint32_t y,
                float* dst, HillslopeLoss& loss) {
  const size_t row = size_t{y - src.first} * m.cols;
  for (uint32_t x = 0; x < m.cols; ++x) {
    const size_t i = row + x;
    if (src.kind[i] != LandPoint) {
      dst[x] = src.heights[i];
      continue;
    }
    double v = double(src.heights[i]) + ChangeOfPoint(m, steps, src, i, NeighboursOnGrid(m, x, y), loss);
    if (m.has_sea) v = std::max(v, double(m.sea_height));
    dst[x] = static_cast<float>(v);
  }
}

}  // namespace

void FindHillslopeInputRows(const HillslopeModel& model, uint32_t y0, uint32_t y1, uint32_t substeps,
                            uint32_t& first, uint32_t& last) {
  const uint32_t halo = HillslopeHaloRows(substeps);
  first = y0 > halo ? y0 - halo : 0;
  last = static_cast<uint32_t>(std::min<uint64_t>(model.rows, uint64_t{y1} + halo));
}

uint32_t CountHillslopeBlocks(uint32_t y0, uint32_t y1) {
  return (y1 - y0 + HillslopeBlockRows - 1) / HillslopeBlockRows;
}

void DiffuseHillslopeRows(const HillslopeModel& model, const HillslopeRows& in, uint32_t y0, uint32_t y1,
                          uint32_t substeps, float* out, HillslopeLoss* losses, std::vector<float>& work) {
  const NeighbourSteps steps = MakeNeighbourSteps(model.cols);
  const uint32_t blocks = CountHillslopeBlocks(y0, y1);
  const size_t held = size_t{in.count} * model.cols;
  if (substeps > 1) work.resize(2 * held);
  HillslopeRows src = in;
  for (uint32_t j = 0; j < substeps; ++j) {
    // Sub-step j computes the band's rows and as many more on either side as the sub-steps
    // after it still read.
    const bool last_step = j + 1 == substeps;
    uint32_t from = y0, to = y1;
    if (!last_step) FindHillslopeInputRows(model, y0, y1, substeps - 1 - j, from, to);
    float* dst = last_step ? out : work.data() + (j & 1) * held;
    const uint32_t dst_first = last_step ? y0 : in.first;
    HillslopeLoss* step_losses = losses + size_t{j} * blocks;
    std::fill(step_losses, step_losses + blocks, HillslopeLoss());
    HillslopeLoss beyond;  // the rows of other bands count there
    for (uint32_t y = from; y < to; ++y) {
      const bool own = y >= y0 && y < y1;
      HillslopeLoss& loss = own ? step_losses[(y - y0) / HillslopeBlockRows] : beyond;
      DiffuseRow(model, steps, src, y, dst + size_t{y - dst_first} * model.cols, loss);
    }
    src.heights = dst;
  }
}
