// The height grid a landscape's mesh gives and takes back, and the grid operations on a
// rectangle: a plane resampled across and down stays the plane, its corners exact.
#include "height_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "landscape.h"
#include "resample.h"

namespace {

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// A 3 x 3 mesh laid out as landgen's text gives it: columns a third apart (as printed),
// rows 2.5 apart from -5, one X of the last row written -0 for column 0's 0.
Landscape MakeMesh() {
  Landscape land;
  land.grid_size = 3;
  land.vertex_count = 9;
  land.positions.Resize(27);
  const float xs[3] = {0.0f, 0.333333f, 0.666667f}, ys[3] = {-5.0f, -2.5f, 0.0f};
  const float zs[9] = {1, 1, 2, 4, 1, 8, 9, 3, 7};
  for (uint32_t k = 0; k < 9; ++k) {
    land.positions[k * 3] = xs[k % 3];
    land.positions[k * 3 + 1] = ys[k / 3];
    land.positions[k * 3 + 2] = zs[k];
  }
  land.positions[6 * 3] = -0.0f;
  land.zmin = 1, land.zmax = 9;
  return land;
}

TEST(HeightGrid, TheMeshGivesItsGridAndTakesTheHeightsBack) {
  Landscape land = MakeMesh();
  HeightGrid grid = MakeHeightGrid(land);
  ASSERT_EQ(grid.cols, 3u);
  ASSERT_EQ(grid.rows, 3u);
  EXPECT_FALSE(grid.north_first) << "the mesh's row 0 is its smallest Y, the south edge";
  EXPECT_EQ(grid.heights, (std::vector<float>{1, 1, 2, 4, 1, 8, 9, 3, 7}));
  EXPECT_EQ(grid.column_x, (std::vector<float>{0.0f, 0.333333f, 0.666667f}));
  EXPECT_EQ(grid.row_y, (std::vector<float>{-5.0f, -2.5f, 0.0f}));
  EXPECT_EQ(grid.step_x, double(0.333333f)) << "from the first column to the second, not the mean";
  EXPECT_EQ(grid.step_y, 2.5);
  EXPECT_TRUE(grid.has_sea);
  EXPECT_EQ(grid.sea_height, 1.0f);
  EXPECT_EQ(grid.lowest, 1.0f);
  EXPECT_EQ(grid.highest, 9.0f);

  std::vector<uint32_t> ground;
  for (size_t i = 0; i < 27; ++i)
    if (i % 3 != 2) ground.push_back(Bits(land.positions[i]));
  for (float& h : grid.heights) h = h * 2 - 5;
  FindGridRange(grid);
  PutGridHeights(grid, land);
  for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(Bits(land.positions[k * 3 + 2]), Bits(grid.heights[k])) << k;
  std::vector<uint32_t> after;
  for (size_t i = 0; i < 27; ++i)
    if (i % 3 != 2) after.push_back(Bits(land.positions[i]));
  EXPECT_EQ(after, ground) << "X and Y are the mesh's, bit for bit (its -0 included)";
  EXPECT_EQ(land.zmin, -3.0f);
  EXPECT_EQ(land.zmax, 13.0f);
}

TEST(HeightGrid, AResampledRectangleStaysThePlaneItWas) {
  // A plane over 5 x 3 points, 2 apart across and 0.5 down, from (10, -1): enlarged and
  // shrunk along each axis on its own.
  HeightGrid grid;
  grid.cols = 5, grid.rows = 3;
  for (uint32_t x = 0; x < 5; ++x) grid.column_x.push_back(10.0f + 2.0f * float(x));
  for (uint32_t y = 0; y < 3; ++y) grid.row_y.push_back(-1.0f + 0.5f * float(y));
  FindGridSpacing(grid);
  auto plane = [](double x, double y) { return 3 * (x - 10) + 40 * (y + 1) + 7; };
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) grid.heights.push_back(float(plane(grid.column_x[x], grid.row_y[y])));
  grid.has_sea = true, grid.sea_height = 7;
  FindGridRange(grid);
  struct Case {
    uint32_t cols, rows;
  } cases[] = {{9, 5}, {3, 2}, {9, 2}, {2, 7}, {5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    const HeightGrid out = ResampleGrid(grid, c.cols, c.rows);
    ASSERT_EQ(out.cols, c.cols);
    ASSERT_EQ(out.rows, c.rows);
    ASSERT_EQ(out.heights.size(), size_t{c.cols} * c.rows);
    EXPECT_EQ(out.column_x.front(), 10.0f);
    EXPECT_EQ(out.column_x.back(), 18.0f);
    EXPECT_EQ(out.row_y.front(), -1.0f);
    EXPECT_EQ(out.row_y.back(), 0.0f);
    EXPECT_NEAR(out.step_x, 8.0 / (c.cols - 1), 1e-6);
    EXPECT_NEAR(out.step_y, 1.0 / (c.rows - 1), 1e-6);
    EXPECT_EQ(out.sea_height, 7.0f);
    for (uint32_t y = 0; y < c.rows; ++y)
      for (uint32_t x = 0; x < c.cols; ++x)
        EXPECT_NEAR(out.heights[size_t{y} * c.cols + x], plane(out.column_x[x], out.row_y[y]), 1e-4) << x << ", " << y;
    // The corners keep their heights exactly, and so the range.
    EXPECT_EQ(out.heights.front(), grid.heights.front());
    EXPECT_EQ(out.heights.back(), grid.heights.back());
    EXPECT_EQ(out.lowest, grid.lowest);
    EXPECT_EQ(out.highest, grid.highest);
  }
}

}  // namespace
