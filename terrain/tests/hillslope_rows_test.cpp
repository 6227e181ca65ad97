#include "hillslope_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "erosion_grids.h"
#include "flow_routing.h"

namespace {

// A rough grid of cols x rows (the left columns of a square one) with its kinds: the sea
// below sea_share of the range, the outer points open edges, and a wet patch of hollow water
// where the hash says so.
struct KernelGrid {
  HillslopeModel model;
  std::vector<float> heights;
  std::vector<uint8_t> kind, wet;
};

KernelGrid MakeKernelGrid(uint32_t cols, uint32_t rows, float sea_share) {
  KernelGrid g;
  float sea = 0;
  const uint32_t side = std::max(cols, rows);
  const std::vector<float> square = MakeRoughGrid(side, side + 7, sea_share, sea);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) {
      const float h = square[size_t{y} * side + x];
      const bool edge = x == 0 || y == 0 || x + 1 == cols || y + 1 == rows;
      g.heights.push_back(h);
      g.kind.push_back(sea_share > 0 && h <= sea ? SeaOutlet : edge ? EdgeOutlet : LandPoint);
      g.wet.push_back((x * 7 + y * 13) % 11 == 0);
    }
  HillslopeModel& m = g.model;
  m.cols = cols, m.rows = rows;
  for (int k = 0; k < 8; ++k) {
    m.creep[k] = k < 4 ? 0.05 : 0;
    m.rise[k] = k < 4 ? 0.6 : 0.85;  // steep enough on the rough grid for the talus to slide
  }
  m.slide = 0.5 / 8, m.cell = 1.5;
  m.has_sea = sea_share > 0, m.sea_height = sea;
  return g;
}

HillslopeRows RowsOf(const KernelGrid& g, const std::vector<float>& heights, uint32_t first, uint32_t last) {
  const size_t at = size_t{first} * g.model.cols;
  return {first, last - first, heights.data() + at, g.kind.data() + at, g.wet.data() + at};
}

std::string BitsOf(const float* v, size_t count) { return std::string(reinterpret_cast<const char*>(v), count * 4); }

// The band [y0, y1), given only the rows FindHillslopeInputRows names (copied into arrays
// of just that size), after k sub-steps at once has the bits of the same rows after k
// sub-steps of the whole grid one at a time, and the same losses per sub-step and block:
// so a band run apart (another thread, a worker) can stand in for its rows of the grid.
TEST(HillslopeRows, ABandWithItsHaloRowsGivesTheWholeGridsBits) {
  const struct {
    const char* name;
    uint32_t cols, rows, y0, y1, substeps;
    float sea_share;
  } cases[] = {
      {"one block in the middle, one sub-step", 40, 64, 16, 32, 1, 0.25f},
      {"two blocks, five sub-steps", 40, 70, 16, 48, 5, 0.25f},
      {"the first block, halo clamped at the top", 33, 50, 0, 16, 4, 0.0f},
      {"the last, short block, halo clamped at the bottom", 33, 50, 48, 50, 6, 0.25f},
      {"the whole grid", 21, 37, 0, 37, 3, 0.25f},
      {"more sub-steps than the grid has rows", 12, 20, 16, 20, 25, 0.0f},
      {"a band of one block on a grid of three columns", 3, 40, 16, 32, 3, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelGrid g = MakeKernelGrid(c.cols, c.rows, c.sea_share);
    const HillslopeModel& m = g.model;
    const uint32_t grid_blocks = CountHillslopeBlocks(0, m.rows);
    std::vector<float> whole = g.heights, next(whole.size()), none;
    std::vector<HillslopeLoss> whole_losses(size_t{c.substeps} * grid_blocks);
    for (uint32_t j = 0; j < c.substeps; ++j) {
      DiffuseHillslopeRows(m, RowsOf(g, whole, 0, m.rows), 0, m.rows, 1, next.data(),
                           &whole_losses[size_t{j} * grid_blocks], none);
      whole.swap(next);
    }
    uint32_t first = 0, last = 0;
    FindHillslopeInputRows(m, c.y0, c.y1, c.substeps, first, last);
    const size_t at = size_t{first} * m.cols, held = size_t{last - first} * m.cols;
    const std::vector<float> band_heights(g.heights.begin() + at, g.heights.begin() + at + held);
    const std::vector<uint8_t> band_kind(g.kind.begin() + at, g.kind.begin() + at + held);
    const std::vector<uint8_t> band_wet(g.wet.begin() + at, g.wet.begin() + at + held);
    const HillslopeRows in = {first, last - first, band_heights.data(), band_kind.data(), band_wet.data()};
    const uint32_t blocks = CountHillslopeBlocks(c.y0, c.y1);
    std::vector<float> out(size_t{c.y1 - c.y0} * m.cols), work;
    std::vector<HillslopeLoss> losses(size_t{c.substeps} * blocks);
    DiffuseHillslopeRows(m, in, c.y0, c.y1, c.substeps, out.data(), losses.data(), work);

    EXPECT_NE(BitsOf(out.data(), out.size()), BitsOf(g.heights.data() + size_t{c.y0} * m.cols, out.size()));
    EXPECT_EQ(BitsOf(out.data(), out.size()), BitsOf(whole.data() + size_t{c.y0} * m.cols, out.size()));
    for (uint32_t j = 0; j < c.substeps; ++j)
      for (uint32_t b = 0; b < blocks; ++b) {
        const HillslopeLoss& mine = losses[size_t{j} * blocks + b];
        const HillslopeLoss& all = whole_losses[size_t{j} * grid_blocks + c.y0 / HillslopeBlockRows + b];
        EXPECT_EQ(std::memcmp(&mine, &all, sizeof mine), 0) << "sub-step " << j << ", block " << b;
      }
  }
}

}  // namespace
