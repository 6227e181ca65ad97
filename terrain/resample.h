// A height grid resampled to other numbers of points across and down, for the sizes that
// terrain engines want.
//
// Along each axis, output point i of m lies at input coordinate i * (n - 1) / (m - 1) (kept as a whole
// number and a remainder, never rounded), so the four corners fall on the input's corners
// and keep their heights, and the grid spans the same ground.
// - Enlarging (m > n): Catmull-Rom, four input points along each axis, the grid continued
//   in a straight line one point beyond its border (so a plane stays a plane).
// - Shrinking (m < n): an area average, each input point standing for the unit cell around
//   it; a point's window is (n - 1) / (m - 1) wide, narrowed symmetrically where it would
//   reach past the border, so an edge point averages along its edge only and a corner is a
//   single input point.
// - Equal sides: a copy.
// Both axes are filtered one after the other (rows, then columns). A point whose filter
// reads only one value (only sea, say) gets exactly that value; every result is clamped to
// the input's lowest and highest heights, so nothing falls below the sea, which is the
// lowest level of every landscape landgen writes.
//
// The result depends only on the input and the sizes: not on how the rows are shared out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "height_grid.h"
#include "landscape.h"

// Runs work(begin, end) over pieces that cover [0, count) once; the pieces may run at the
// same time. The default runs one piece on the calling thread.
using RangeRunner = std::function<void(size_t count, const std::function<void(size_t begin, size_t end)>& work)>;

// The n x n values (row by row) resampled to m x m. n and m are at least 2 (below that
// the result is empty). Throws std::bad_alloc.
std::vector<float> ResampleHeights(const float* heights, uint32_t n, uint32_t m, const RangeRunner& run = {});

// The grid resampled to cols x rows points (each at least 2, as the grid's sides are): its
// heights as above, its columns and rows spread evenly over the same span, the sea and the
// row order kept, the height range that of the new heights. Throws std::bad_alloc.
HeightGrid ResampleGrid(const HeightGrid& grid, uint32_t cols, uint32_t rows, const RangeRunner& run = {});

// land (a square grid, grid_size at least 2) resampled to m x m points: its grid resampled
// as above, the faces landgen's on the new grid, and each
// face's material that of the input face under its centre (kept only when the input's
// faces follow its grid; otherwise the result has none). Throws std::bad_alloc.
void ResampleLandscape(const Landscape& land, uint32_t m, Landscape& out, const RangeRunner& run = {});
