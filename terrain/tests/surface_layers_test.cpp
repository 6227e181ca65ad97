// The layers a grid is painted with and the normals it is lit with: the weights at every
// point are the shares of the faces around it, sum to 255 and break ties in the layers'
// order; a grid without materials takes its layers from the material rule; a tilted
// plane's normal leans away from the way it rises, by the real steps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "surface_layers.h"

namespace {

// An n x n grid with steps step_x, step_y and heights z(x, y), without materials.
template <typename Height>
Landscape MakeGrid(uint32_t n, double step_x, double step_y, Height z) {
  Landscape land;
  land.grid_size = n;
  land.vertex_count = n * n;
  land.face_count = 2 * (n - 1) * (n - 1);
  land.faces_follow_grid = true;
  land.positions.Resize(size_t{n} * n * 3);
  land.face_material.Resize(land.face_count);
  land.zmin = INFINITY, land.zmax = -INFINITY;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      float* p = &land.positions[(size_t{y} * n + x) * 3];
      p[0] = float(x * step_x), p[1] = float(y * step_y), p[2] = float(z(x, y));
      land.zmin = std::min(land.zmin, p[2]), land.zmax = std::max(land.zmax, p[2]);
    }
  for (uint8_t& m : land.face_material) m = NoMaterial;
  return land;
}

// A grid of cols x rows points, for the operations that read only its shape.
HeightGrid MakeShape(uint32_t cols, uint32_t rows) {
  HeightGrid grid;
  grid.cols = cols, grid.rows = rows;
  grid.heights.assign(size_t{cols} * rows, 0.0f);
  return grid;
}

TEST(PointWeights, SumTo255AndAreEachLayersShareOfTheFacesAround) {
  // Every layer pattern of random grids of a few sides, squares and rectangles, with the
  // exact share as the oracle: each weight is the share of 255 rounded down or up, and they
  // sum to 255.
  std::mt19937 random(7);
  const uint32_t sides[][2] = {{2, 2}, {3, 3}, {5, 5}, {17, 17}, {2, 5}, {6, 3}};
  for (const auto& [cols, rows] : sides) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    const HeightGrid grid = MakeShape(cols, rows);
    std::vector<uint8_t> layers(size_t{cols - 1} * (rows - 1) * 2);
    for (int round = 0; round < 20; ++round) {
      for (uint8_t& l : layers) l = uint8_t(random() % (round % 4 + 1));  // one to four layers in play
      for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x) {
          uint8_t w[4];
          FindPointWeights(grid, layers.data(), x, y, w);
          EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 255) << x << ", " << y;
          // The faces touching (x, y): those of the cells around it with it as a corner
          // (landgen's faces, row by row, cols points a row).
          int count[4] = {}, faces = 0;
          for (uint32_t f = 0; f < layers.size(); ++f) {
            uint32_t c[3];
            GridFaceCorners(cols, f, c);
            const uint32_t k = y * cols + x;
            if (c[0] == k || c[1] == k || c[2] == k) ++count[layers[f]], ++faces;
          }
          for (int l = 0; l < 4; ++l) {
            const double share = 255.0 * count[l] / faces;
            EXPECT_TRUE(w[l] == std::floor(share) || w[l] == std::ceil(share)) << int(w[l]) << " for " << share;
          }
        }
    }
  }
}

TEST(PointWeights, TheLargestRemaindersTakeWhatIsLeftTiesInTheLayersOrder) {
  // The middle point of a 3 x 3 grid touches six faces: cell (1, 1)'s first (face 6), both
  // of cell (0, 1) (4, 5) and of cell (1, 0) (2, 3), and cell (0, 0)'s second (face 1).
  // Corner (0, 0) touches face 0 only; edge point (1, 0) faces 0, 1 and 2.
  enum : uint8_t { S = SnowMaterial, W = WaterMaterial, R = RockMaterial, G = GrassMaterial };
  struct Case {
    const char* name;
    std::vector<uint8_t> layers;  // faces 0 to 7
    uint32_t x, y;
    std::vector<int> weights;  // snow, water, rock, grass
  } cases[] = {
      {"one layer", {G, G, G, G, G, G, G, G}, 1, 1, {0, 0, 0, 255}},
      {"thirds", {G, S, S, W, W, R, R, G}, 1, 1, {85, 85, 85, 0}},
      // 127.5 each: the half left goes to snow, the earlier layer.
      {"halves tie", {G, S, S, W, W, W, S, G}, 1, 1, {128, 127, 0, 0}},
      {"halves tie the other way round", {G, W, W, S, S, S, W, G}, 1, 1, {128, 127, 0, 0}},
      // 42.5, 42.5, 42.5, 127.5: two left over, to snow and water.
      {"sixths and a half", {G, S, G, W, G, R, G, G}, 1, 1, {43, 43, 42, 127}},
      // 2/6 = 85 exactly, 1/6 + 1/6 + 2/6: 42.5 twice, 85 twice.
      {"two exact, two halves", {G, S, G, R, W, R, G, G}, 1, 1, {43, 42, 85, 85}},
      // Five sixths: 212.5 against 42.5, the tie to the earlier layer.
      {"five sixths of grass", {G, G, G, G, G, R, G, G}, 1, 1, {0, 0, 43, 212}},
      {"a corner has one face", {W, G, G, G, G, G, G, G}, 0, 0, {0, 255, 0, 0}},
      {"an edge has three faces", {W, R, G, G, G, G, G, G}, 1, 0, {0, 85, 85, 85}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t w[4];
    FindPointWeights(MakeShape(3, 3), c.layers.data(), c.x, c.y, w);
    EXPECT_EQ((std::vector<int>{w[0], w[1], w[2], w[3]}), c.weights);
  }
}

TEST(FaceLayers, AGridWithoutMaterialsTakesThemFromTheRule) {
  // A 4 x 4 grid with steps 10: a flat sea at 0 in the south-west cell, a high point at
  // (3, 3) (the highest, so the snow height), a cliff along the east column, gentle ground
  // elsewhere.
  Landscape land = MakeGrid(4, 10, 10, [](uint32_t x, uint32_t y) {
    if (x <= 1 && y <= 1) return 0.0;
    if (x == 3 && y == 3) return 200.0;
    return x == 3 ? 100.0 : 5.0;
  });
  const HeightGrid grid = MakeHeightGrid(land);
  const LayerRule rule = MakeLandRule(land, grid);
  EXPECT_EQ(rule.sea_height, 0.0f);
  EXPECT_EQ(rule.snow_height, 200.0f);
  EXPECT_EQ(rule.span_x, 10.0);
  EXPECT_EQ(rule.span_y, 10.0);
  const std::vector<uint8_t> layers = FindFaceLayers(land, grid, rule);
  EXPECT_EQ(int(layers[0]), int(WaterMaterial));  // cell (0, 0), all corners at 0
  EXPECT_EQ(int(layers[1]), int(WaterMaterial));
  EXPECT_EQ(int(layers[2]), int(GrassMaterial));  // cell (1, 0): corners 0, 5, 0 off by under 4.5 rise
  EXPECT_EQ(int(layers[4]), int(RockMaterial));   // cell (2, 0): 5, 100 at B, 5
  // No face has all three corners at the top, so nothing reaches the snow height.
  for (uint8_t l : layers) EXPECT_NE(int(l), int(SnowMaterial));
  // A face's own material wins when it is one of the four; the others take the rule, with
  // the snow height now the lowest mean of the snow faces (face 2: 0, 5, 0, a mean of 5/3).
  land.has_materials = true;
  land.face_material[2] = SnowMaterial;
  land.face_material[3] = 17;  // another name: corners 5, 5, 0, a mean of 10/3, snow
  land.face_material[6] = RockMaterial;  // by the rule it would be grass
  const std::vector<uint8_t> own = FindFaceLayers(land, grid, MakeLandRule(land, grid));
  EXPECT_EQ(int(own[2]), int(SnowMaterial));
  EXPECT_EQ(int(own[3]), int(SnowMaterial));
  EXPECT_EQ(int(own[6]), int(RockMaterial));
  EXPECT_EQ(int(own[0]), int(WaterMaterial));  // no material: the rule
}

TEST(SurfaceNormal, ATiltedPlaneLeansAwayFromItsRiseByTheRealSteps) {
  struct Case {
    const char* name;
    uint32_t cols, rows;
    double step_x, step_y, rise_x, rise_y;  // height gained per column and per row
  } cases[] = {
      {"flat", 5, 5, 3, 3, 0, 0},
      {"rising east", 5, 5, 2, 2, 1, 0},
      {"rising north on long rows", 5, 5, 1, 4, 0, 2},
      {"falling to the north-east", 5, 5, 5, 5, -5, -2.5},
      {"a rectangle wider than long", 9, 5, 2, 3, 1, -1},
      {"a rectangle longer than wide", 5, 12, 0.5, 0.25, 0.2, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeightGrid grid = MakeShape(c.cols, c.rows);
    for (uint32_t x = 0; x < c.cols; ++x) grid.column_x.push_back(float(x * c.step_x));
    for (uint32_t y = 0; y < c.rows; ++y) grid.row_y.push_back(float(y * c.step_y));
    for (uint32_t y = 0; y < c.rows; ++y)
      for (uint32_t x = 0; x < c.cols; ++x) grid.heights[size_t{y} * c.cols + x] = float(c.rise_x * x + c.rise_y * y);
    const double sx = c.rise_x / c.step_x, sy = c.rise_y / c.step_y, length = std::sqrt(sx * sx + sy * sy + 1);
    for (uint32_t y : {0u, c.rows / 2, c.rows - 1})
      for (uint32_t x : {0u, 1u, c.cols - 1}) {
        double n[3];
        FindSurfaceNormal(grid, x, y, n);
        EXPECT_NEAR(n[0], -sx / length, 1e-6) << x << ", " << y;
        EXPECT_NEAR(n[1], -sy / length, 1e-6) << x << ", " << y;
        EXPECT_NEAR(n[2], 1 / length, 1e-6) << x << ", " << y;
      }
  }
}

}  // namespace
