// Fuzzes the erosion (terrain/erosion.h) with small grids of any heights: each input is
// eroded on one thread and on several.
// Holds: the run on several threads gives the one-thread run's bits (heights, flow map and
// totals); every height and flow value is finite; with a sea, the sea's points keep their
// height exactly and no point ends below the sea.
//
// The input: six bytes of settings, then the heights as 16-bit little-endian values row by
// row (repeated from the start when there are fewer than the grid has; none: a flat grid).
//   0  the side (columns), 2 to 72   1  the thread count (2 to 9, or 64)
//   2  the steps, 1 to 12        3  bit 0 a sea on the lowest height, bit 1 no rain,
//                                   bit 2 no weathering, bits 3-4 the height scale
//   4  bits 0-1 the talus, bits 2-3 the grid steps,     5  the rain's seed
//      bits 4-7 the rows less the side (RowOffsets; 0: a square, wrapped to 2 to 72)
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "erosion.h"
#include "fuzz_check.h"

namespace {

constexpr size_t SettingBytes = 6;
constexpr unsigned ThreadCounts[] = {2, 3, 4, 5, 7, 8, 9, 64};
// What 65535 stands for: a landscape's, heights near zero (where rounding meets the sea),
// a high mountain, heights near the float's end.
constexpr float HeightScales[] = {20.0f, 1e-27f, 1e6f, 3e37f};
constexpr double Taluses[] = {0.6, 0.0, 2.5, 1e30};
constexpr double GridSteps[][2] = {{1, 1}, {0.5, 0.5}, {0.75, 1.5}, {1e-3, 1e-3}};
// Rows less columns: squares, near squares (a band's last rows against the columns), and
// tall and wide strips.
constexpr int RowOffsets[] = {0, 1, -1, 2, -2, 3, -3, 7, -7, 8, -8, 15, -15, 35, -35, 64};

struct Run {
  std::vector<float> heights;
  ErosionFlow flow;
  ErosionReport report;
};

Run Erode(const HeightGrid& shape, const std::vector<float>& heights, ErosionSettings settings, unsigned threads) {
  Run run;
  HeightGrid grid = shape;
  grid.heights = heights;
  settings.threads = threads;
  run.report = ErodeGrid(grid, settings, &run.flow);
  run.heights = std::move(grid.heights);
  return run;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<float> ReadHeights(const uint8_t* data, size_t size, size_t points, float scale) {
  std::vector<float> h(points, 0.0f);
  const size_t values = size / 2;
  if (values == 0) return h;
  for (size_t i = 0; i < h.size(); ++i) {
    const size_t at = 2 * (i % values);
    h[i] = static_cast<float>(data[at] | (data[at + 1] << 8)) / 65535.0f * scale;
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < SettingBytes) return 0;
  const uint32_t side = 2 + data[0] % 71;
  const uint32_t rows = 2 + static_cast<uint32_t>(int(side) - 2 + 71 + RowOffsets[data[4] >> 4]) % 71;
  const unsigned threads = ThreadCounts[data[1] & 7];
  const uint8_t flags = data[3];
  ErosionSettings settings;
  settings.steps = 1 + data[2] % 12;
  if (flags & 2) settings.rain = 0;
  if (flags & 4) settings.thermal_rate = 0;
  settings.talus = Taluses[data[4] & 3];
  settings.seed = data[5];
  const std::vector<float> heights =
      ReadHeights(data + SettingBytes, size - SettingBytes, size_t{side} * rows, HeightScales[(flags >> 3) & 3]);
  HeightGrid grid;
  grid.cols = side, grid.rows = rows;
  grid.step_x = GridSteps[(data[4] >> 2) & 3][0];
  grid.step_y = GridSteps[(data[4] >> 2) & 3][1];
  grid.has_sea = (flags & 1) != 0;
  if (grid.has_sea) {
    grid.sea_height = heights[0];
    for (float v : heights) grid.sea_height = v < grid.sea_height ? v : grid.sea_height;
  }

  const Run one = Erode(grid, heights, settings, 1);
  const Run many = Erode(grid, heights, settings, threads);
  FUZZ_CHECK(SameBits(one.heights, many.heights));
  FUZZ_CHECK(SameBits(one.flow.flow, many.flow.flow));
  FUZZ_CHECK(SameBits(one.report.terrain_before, many.report.terrain_before));
  FUZZ_CHECK(SameBits(one.report.terrain_after, many.report.terrain_after));
  FUZZ_CHECK(SameBits(one.report.lost_to_sea, many.report.lost_to_sea));
  FUZZ_CHECK(SameBits(one.report.moved, many.report.moved));
  for (size_t i = 0; i < heights.size(); ++i) {
    FUZZ_CHECK(std::isfinite(one.heights[i]));
    FUZZ_CHECK(std::isfinite(one.flow.flow[i]));
    if (!grid.has_sea) continue;
    FUZZ_CHECK(one.heights[i] >= grid.sea_height);
    if (heights[i] <= grid.sea_height) FUZZ_CHECK(std::memcmp(&one.heights[i], &heights[i], sizeof(float)) == 0);
  }
  return 0;
}
