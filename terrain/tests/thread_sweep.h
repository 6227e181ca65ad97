// A grid process promises the same bits on any thread count. This test helper holds it to
// that on grids of every side from 2 to 70 (so every way the rows fall into fixed blocks and
// bands, the last band of one to eight rows included) and on 1, 2, 3, 4, 7 and 64 threads:
// one call runs the process on each grid and thread count and reports, as test failures,
// every run whose bytes differ from the one-thread run's.
//
//   ExpectSameBitsOnEveryThreadCount([](const SweepGrid& grid, unsigned threads) {
//     ... run the process with `threads` on a copy of grid.heights ...
//     std::string bits;
//     AppendBits(bits, heights);
//     AppendBits(bits, report.total);
//     return bits;
//   });
//
// A process that takes any rectangle runs the same way on rectangles too
// (ExpectSameBitsOnEveryRectangleAndThreadCount).
//
// Keep the process short (a few steps): it runs 69 sides (143 rectangles) x 6 thread counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint32_t SweepFirstSide = 2, SweepLastSide = 70;
constexpr unsigned SweepThreadCounts[] = {1, 2, 3, 4, 7, 64};

// A small rough grid (erosion_grids.h's value noise) of cols x rows points one unit apart,
// row by row; two grids in three have a sea levelled over the lowest quarter of the
// heights, every third none. On a square, side is cols (its seed); on a rectangle, 0.
struct SweepGrid {
  uint32_t side = 0;
  uint32_t cols = 0, rows = 0;
  std::vector<float> heights;
  bool has_sea = false;
  float sea_height = 0;
};

SweepGrid MakeSweepGrid(uint32_t side);
SweepGrid MakeSweepRectangle(uint32_t cols, uint32_t rows);

// Appends the values' bytes (as they are in memory) to bits.
void AppendBits(std::string& bits, const std::vector<float>& values);
void AppendBits(std::string& bits, double value);

// What one run gives, as bytes: heights, maps and totals one after another.
using SweepProcess = std::function<std::string(const SweepGrid& grid, unsigned threads)>;

// Runs process on every side from SweepFirstSide to SweepLastSide and every count of
// SweepThreadCounts; a run whose bytes differ from the one-thread run's on its grid is a
// failure of the calling test, naming the side, the thread count and the first byte that
// differs (after ten, the rest are counted in one more).
void ExpectSameBitsOnEveryThreadCount(const SweepProcess& process);

// The same on rectangles of sides 2 to 70: a thin strip each way, a few of either shape, and
// every cols from SweepFirstSide to SweepLastSide with one row more and one row fewer.
void ExpectSameBitsOnEveryRectangleAndThreadCount(const SweepProcess& process);
