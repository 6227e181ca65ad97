#include "thread_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "erosion_grids.h"

namespace {

// Rectangles beyond the sweep of cols with one row more and one fewer: the thinnest strips
// both ways, and tall and wide shapes with a last band of a few rows or of a few columns.
constexpr struct {
  uint32_t cols, rows;
} SweepRectangles[] = {{2, 70}, {70, 2}, {15, 37}, {37, 15}, {64, 7}, {7, 64}};

std::string NameOf(const SweepGrid& grid) {
  if (grid.side > 0) return "side " + std::to_string(grid.side);
  return std::to_string(grid.cols) + " x " + std::to_string(grid.rows);
}

void ExpectSameBitsOnGrids(const std::vector<SweepGrid>& grids, const SweepProcess& process) {
  constexpr int ReportedAtMost = 10;
  int differing = 0;
  for (const SweepGrid& grid : grids) {
    const std::string one = process(grid, 1);
    EXPECT_FALSE(one.empty()) << NameOf(grid) << ": the process gave no bytes";
    for (unsigned threads : SweepThreadCounts) {
      if (threads == 1) continue;
      const std::string many = process(grid, threads);
      if (many == one) continue;
      if (++differing > ReportedAtMost) continue;
      const auto first = std::mismatch(one.begin(), one.end(), many.begin(), many.end());
      ADD_FAILURE() << NameOf(grid) << ", " << threads << " threads: the bytes differ from one thread's from byte "
                    << (first.first - one.begin()) << " of " << one.size() << " (" << many.size() << " given)";
    }
  }
  if (differing > ReportedAtMost)
    ADD_FAILURE() << differing - ReportedAtMost << " more runs differ from one thread's";
}

}  // namespace

SweepGrid MakeSweepGrid(uint32_t side) {
  SweepGrid grid;
  grid.side = side;
  grid.cols = grid.rows = side;
  grid.has_sea = side % 3 != 0;
  grid.heights = MakeRoughGrid(side, side, grid.has_sea ? 0.25f : 0.0f, grid.sea_height);
  if (!grid.has_sea) grid.sea_height = 0;
  return grid;
}

SweepGrid MakeSweepRectangle(uint32_t cols, uint32_t rows) {
  SweepGrid grid;
  grid.cols = cols, grid.rows = rows;
  grid.has_sea = (cols + rows) % 3 != 0;
  grid.heights = MakeRoughRectangle(cols, rows, cols * 100 + rows, grid.has_sea ? 0.25f : 0.0f, grid.sea_height);
  if (!grid.has_sea) grid.sea_height = 0;
  return grid;
}

void AppendBits(std::string& bits, const std::vector<float>& values) {
  bits.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

void AppendBits(std::string& bits, double value) { bits.append(reinterpret_cast<const char*>(&value), sizeof value); }

void ExpectSameBitsOnEveryThreadCount(const SweepProcess& process) {
  std::vector<SweepGrid> grids;
  for (uint32_t side = SweepFirstSide; side <= SweepLastSide; ++side) grids.push_back(MakeSweepGrid(side));
  ExpectSameBitsOnGrids(grids, process);
}

void ExpectSameBitsOnEveryRectangleAndThreadCount(const SweepProcess& process) {
  std::vector<SweepGrid> grids;
  for (const auto& r : SweepRectangles) grids.push_back(MakeSweepRectangle(r.cols, r.rows));
  for (uint32_t cols = SweepFirstSide; cols <= SweepLastSide; ++cols) {
    grids.push_back(MakeSweepRectangle(cols, cols + 1));
    if (cols > SweepFirstSide) grids.push_back(MakeSweepRectangle(cols, cols - 1));
  }
  ExpectSameBitsOnGrids(grids, process);
}
