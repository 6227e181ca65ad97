// Small height grids for the erosion's tests and its WebAssembly probe, made by plain
// arithmetic (the same bits on every machine).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "height_grid.h"

// Rough hills: value noise of four octaves from a hash of (seed, x, y), heights 0 to about
// side / 2 for a grid step of 1. With sea_share above 0 the lowest points up to that share
// of the range are levelled to one height, as landgen levels its sea; sea_height gets it.
std::vector<float> MakeRoughGrid(uint32_t side, uint32_t seed, float sea_share, float& sea_height);
// The same hills on cols x rows points (the noise's cells and heights by the longer side;
// on a square, MakeRoughGrid's bits).
std::vector<float> MakeRoughRectangle(uint32_t cols, uint32_t rows, uint32_t seed, float sea_share,
                                      float& sea_height);

// A V-shaped valley running down +Y for the first three quarters of the rows (sides rising
// 0.5 per step, the floor falling 0.5 per step), then a flat basin at height 0.
std::vector<float> MakeValleyGrid(uint32_t side);

// A cone of the given height at the grid's centre over flat ground at 0.
std::vector<float> MakeConeGrid(uint32_t side, float height);

// The grid of cols x rows heights spaced step_x by step_y, with a sea at sea_height when
// has_sea.
inline HeightGrid MakeTestGrid(std::vector<float> heights, uint32_t cols, uint32_t rows, double step_x, double step_y,
                               bool has_sea, float sea_height) {
  HeightGrid grid;
  grid.heights = std::move(heights);
  grid.cols = cols, grid.rows = rows;
  grid.step_x = step_x, grid.step_y = step_y;
  grid.has_sea = has_sea, grid.sea_height = sea_height;
  return grid;
}

// A value's bits, for the probes that print them.
inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}
