#include "height_grid.h"

#include <algorithm>

#include "landscape.h"

HeightGrid MakeHeightGrid(const Landscape& land) {
  HeightGrid grid;
  const uint32_t n = land.grid_size;
  const float* p = land.positions.begin();
  grid.cols = grid.rows = n;
  grid.heights.resize(size_t{n} * n);
  for (size_t i = 0; i < grid.heights.size(); ++i) grid.heights[i] = p[i * 3 + 2];
  grid.column_x.resize(n);
  grid.row_y.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    grid.column_x[k] = p[size_t{k} * 3];
    grid.row_y[k] = p[size_t{k} * n * 3 + 1];
  }
  FindGridSpacing(grid);
  grid.has_sea = true;
  grid.sea_height = land.zmin;
  grid.lowest = land.zmin;
  grid.highest = land.zmax;
  return grid;
}

void PutGridHeights(const HeightGrid& grid, Landscape& land) {
  float* p = land.positions.begin();
  for (size_t i = 0; i < grid.heights.size(); ++i) p[i * 3 + 2] = grid.heights[i];
  land.zmin = grid.lowest;
  land.zmax = grid.highest;
}

void FindGridSpacing(HeightGrid& grid) {
  grid.step_x = grid.column_x.size() > 1 ? double(grid.column_x[1]) - grid.column_x[0] : 1;
  grid.step_y = grid.row_y.size() > 1 ? double(grid.row_y[1]) - grid.row_y[0] : 1;
}

void FindGridRange(HeightGrid& grid) {
  if (grid.heights.empty()) return;
  // The first of equal extremes is kept (a 0 before a -0 stays 0).
  float low = grid.heights[0], high = grid.heights[0];
  for (const float h : grid.heights) low = std::min(low, h), high = std::max(high, h);
  grid.lowest = low;
  grid.highest = high;
}
