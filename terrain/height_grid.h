// The height grid every grid operation takes (the erosions, resampling, the height
// pictures and their tiles, the layers and weights, the normals, the erosion's maps): its
// columns and rows, where they lie, the heights row by row, the sea and the height range.
// A landscape's mesh gives its grid in MakeHeightGrid and takes heights back in
// PutGridHeights; nothing else reads heights out of the mesh.
//
// A grid is any rectangle; the operations that need a square say so.
#pragma once

#include <cstdint>
#include <vector>

struct Landscape;  // landscape.h: the mesh

struct HeightGrid {
  uint32_t cols = 0, rows = 0;
  // Point (x, y) at heights[y * cols + x]: row 0 is the south edge (the smallest Y) unless
  // north_first, and every row runs west to east.
  std::vector<float> heights;
  bool north_first = false;
  // The X of each column and the Y of each row, rising (scene units), and the spacing the
  // operations take: from the first column to the second, and from the first row to the
  // second (1 on a grid of one column or one row).
  std::vector<float> column_x, row_y;
  double step_x = 1, step_y = 1;
  // The sea: the points at or below sea_height, when has_sea.
  bool has_sea = false;
  float sea_height = 0;
  float lowest = 0, highest = 0;  // the lowest and highest height
};

// The grid of a landscape whose vertices form one (land.grid_size at least 1): its N x N
// heights, row 0 the south edge as the mesh lays them, the sea at its lowest height (the
// flat plateau landgen levels, and the lowest value of every map). Throws std::bad_alloc.
HeightGrid MakeHeightGrid(const Landscape& land);

// Puts the grid's heights back into the landscape it was made from (the same number of
// points, in the same order) and its lowest and highest Z with them.
void PutGridHeights(const HeightGrid& grid, Landscape& land);

// Sets the grid's spacing from its columns' X and its rows' Y: the one place it is worked
// out.
void FindGridSpacing(HeightGrid& grid);

// Sets the grid's lowest and highest height from its heights.
void FindGridRange(HeightGrid& grid);
