// The 3D view's mesh: each level of each chunk lies on the grid, the finest levels cover
// it, neighbouring chunks meet, the triangles face up, skirts reach below, normals follow
// the slope.
#include "scene_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs BuildSceneMesh on made-up height grids and compares the arrays it fills with the grid they
// came from. A GridCase gives size and spacing, MakeGrid turns it into heights and colours, and
// the parameterised tests repeat over Grids while the others bring their own case. Vertex
// positions are relative to a chunk's centre, so the vertex check adds the centre back and has
// GridPoint find the column and row. The source height and colour at that point are then the
// expected values.
struct GridCase {
  const char* name;
  uint32_t n;
  float step_x, step_z;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in GridCase's namespace.
void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

// A tilted plane with ripples: height a x + b z plus a bump pattern.
struct TestGrid {
  std::vector<float> height;
  std::vector<uint8_t> colour;
  // Holds raw pointers into the two vectors above, so they must outlive it and not be resized. A
  // move keeps the vectors' buffers, but a copy's grid would still point at the original's data.
  SceneGrid grid;
};

TestGrid MakeGrid(const GridCase& c, bool ripples = true) {
  TestGrid t;
  t.height.resize(size_t{c.n} * c.n);
  t.colour.resize(t.height.size() * 3);
  for (uint32_t r = 0; r < c.n; ++r)
    for (uint32_t k = 0; k < c.n; ++k) {
      const size_t p = size_t{r} * c.n + k;
      // With both steps 1, column 3 of row 2 gets 0.75 - 1 + (21 + 26) % 5 = 1.75.
      t.height[p] = 0.25f * k * c.step_x - 0.5f * r * c.step_z + (ripples ? float((k * 7 + r * 13) % 5) : 0.f);
      // Column, row and their sum, each modulo 256, so a colour taken from a neighbouring point
      // differs.
      t.colour[p * 3] = uint8_t(k);
      t.colour[p * 3 + 1] = uint8_t(r);
      t.colour[p * 3 + 2] = uint8_t(k + r);
    }
  t.grid.n = c.n;
  t.grid.height = t.height.data();
  t.grid.colour = t.colour.data();
  t.grid.step_x = c.step_x;
  t.grid.step_z = c.step_z;
  t.grid.base = *std::min_element(t.height.begin(), t.height.end()) - 10;
  return t;
}

// Sizes sit around the 128-cell chunk limit: 129 points are 128 cells and one chunk, 130 leave a
// second chunk one cell wide, and 258 are 257 cells, cut into 128, 128 and 1.
const GridCase Grids[] = {
    {"two_points", 2, 1, 1},
    {"sixteen", 16, 12.5f, 12.5f},
    {"one_full_chunk", 129, 1, 1},
    {"a_chunk_of_one_cell_at_the_edge", 130, 0.5f, 2},
    {"map", 256, 1, 1},
    {"two_chunks_and_one", 258, 0.75f, 0.75f},
};

class SceneMeshGrid : public testing::TestWithParam<GridCase> {};

// A vertex's world position back as a grid point; false when it is not on one.
bool GridPoint(const GridCase& c, double x, double z, uint32_t& column, uint32_t& row) {
  // Undoes the centring of the grid on x = z = 0: with 16 points 12.5 apart, x = -93.75 gives -7.5
  // + 7.5 = column 0.
  const double fc = x / c.step_x + 0.5 * (c.n - 1), fr = z / c.step_z + 0.5 * (c.n - 1);
  column = uint32_t(std::lround(fc));
  row = uint32_t(std::lround(fr));
  return std::fabs(fc - column) < 1e-3 && std::fabs(fr - row) < 1e-3 && column < c.n && row < c.n;
}

TEST_P(SceneMeshGrid, EveryLevelLiesOnTheGridAndTheFinestCoversIt) {
  const GridCase& c = GetParam();
  TestGrid t = MakeGrid(c);
  SceneMesh mesh;
  ASSERT_TRUE(BuildSceneMesh(t.grid, mesh));
  ASSERT_EQ(mesh.chunks.size(), size_t{mesh.chunks_x} * mesh.chunks_z);
  std::vector<int> finest_visits(t.height.size(), 0);
  // Float error grows with the size of the coordinates, so the allowance follows the grid's
  // extent: 256 points at step 1 give 1e-5 * 257, about 0.0026.
  const double tolerance = 1e-5 * (1 + 0.5 * c.n * (c.step_x + c.step_z));
  for (const SceneChunk& chunk : mesh.chunks) {
    ASSERT_GE(chunk.part_count, 1u);
    for (uint32_t level = 0; level < chunk.part_count; ++level) {
      const ScenePart& part = mesh.parts[chunk.first_part + level];
      EXPECT_EQ(part.step, 1u << level);
      const SceneIndexSet& set = mesh.index_sets[part.index_set];
      const uint32_t grid_vertices = set.columns * set.rows;
      // Each border has its points twice, as tops and as bottoms, and there are two borders of
      // each length: a 2 x 2 part has 4 + 16 = 20 vertices.
      ASSERT_EQ(part.vertex_count, grid_vertices + 4 * (set.columns + set.rows));
      // Where each skirt vertex sits: [first, first + count) tops, then as many bottoms.
      const uint32_t borders[4] = {set.columns, set.columns, set.rows, set.rows};
      std::set<uint32_t> columns, rows;
      double lowest_ground = 1e30, highest_inner_skirt = -1e30;
      for (uint32_t v = 0; v < part.vertex_count; ++v) {
        const float* p = &mesh.positions[size_t{part.first_vertex + v} * 3];
        const double x = chunk.centre[0] + double(p[0]), y = chunk.centre[1] + double(p[1]),
                     z = chunk.centre[2] + double(p[2]);
        EXPECT_LE(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]), part.radius);
        EXPECT_GE(y, chunk.low[1] - tolerance);
        EXPECT_LE(y, chunk.high[1] + tolerance);
        uint32_t column, row;
        ASSERT_TRUE(GridPoint(c, x, z, column, row)) << "vertex " << v << " at " << x << ", " << z;
        const size_t point = size_t{row} * c.n + column;
        const uint8_t* colour = &mesh.colours[size_t{part.first_vertex + v} * 4];
        if (v < grid_vertices) {
          EXPECT_NEAR(y, t.height[point], tolerance);
          EXPECT_EQ(colour[0], t.colour[point * 3]);
          EXPECT_EQ(colour[1], t.colour[point * 3 + 1]);
          EXPECT_EQ(colour[2], t.colour[point * 3 + 2]);
          EXPECT_EQ(colour[3], 255);
          columns.insert(column);
          rows.insert(row);
          lowest_ground = std::min(lowest_ground, y);
          if (level == 0) ++finest_visits[point];
        } else {
          // Takes off whole borders, tops and bottoms together, until k falls inside one. In a 2 x
          // 2 part, v = 13 gives k = 9; north and south take 4 each, leaving border 2 (west) and k
          // = 1, its second top.
          uint32_t k = v - grid_vertices, border = 0;
          while (k >= 2 * borders[border]) k -= 2 * borders[border++];
          // A border counts as outline only by its own side of the grid: an inner north border may
          // start at column 0 and still end at the inner depth, not at the base.
          const bool on_outline = (border == 0 && row == 0) || (border == 1 && row == c.n - 1) ||
                                  (border == 2 && column == 0) || (border == 3 && column == c.n - 1);
          if (on_outline) {
            EXPECT_EQ(colour[0], SceneSideColour[0]);
            EXPECT_EQ(colour[2], SceneSideColour[2]);
          }
          if (k < borders[border]) {
            EXPECT_NEAR(y, t.height[point], tolerance);  // a top follows the ground
          } else if (on_outline) {
            EXPECT_EQ(float(y), t.grid.base);
          } else {
            highest_inner_skirt = std::max(highest_inner_skirt, y);
          }
        }
      }
      // When all four borders are on the outline, the initial -1e30 remains and this holds
      // trivially.
      EXPECT_LT(highest_inner_skirt, lowest_ground);
      // Every step-th point from the chunk's west and north borders, and its east and south ones.
      ASSERT_EQ(columns.size(), set.columns);
      ASSERT_EQ(rows.size(), set.rows);
      const uint32_t c0 = *columns.begin(), c1 = *columns.rbegin(), r0 = *rows.begin(), r1 = *rows.rbegin();
      // Stops short of c1 because the last gap may be narrower than a step: columns 0 to 15 at
      // step 4 are 0, 4, 8, 12 and 15.
      for (uint32_t k = c0; k < c1; k += part.step) EXPECT_TRUE(columns.count(k)) << k;
      for (uint32_t k = r0; k < r1; k += part.step) EXPECT_TRUE(rows.count(k)) << k;
      EXPECT_LE(c1 - c0, SceneChunkCells);
      EXPECT_LE(r1 - r0, SceneChunkCells);
    }
  }
  // Chunks share their border rows and columns, and no point is held twice otherwise.
  for (uint32_t r = 0; r < c.n; ++r)
    for (uint32_t k = 0; k < c.n; ++k) {
      // The grid's last column belongs to one chunk even when it is a multiple of 128, hence k <
      // c.n - 1. With 258 points, point (128, 128) is a corner of four chunks and is visited 2 * 2
      // times.
      const bool on_column_border = k % SceneChunkCells == 0 && k > 0 && k < c.n - 1;
      const bool on_row_border = r % SceneChunkCells == 0 && r > 0 && r < c.n - 1;
      EXPECT_EQ(finest_visits[size_t{r} * c.n + k], (on_column_border ? 2 : 1) * (on_row_border ? 2 : 1))
          << "point " << k << ", " << r;
    }
}

TEST_P(SceneMeshGrid, GridTrianglesFaceUpAndSkirtsBothWays) {
  const GridCase& c = GetParam();
  TestGrid t = MakeGrid(c);
  SceneMesh mesh;
  ASSERT_TRUE(BuildSceneMesh(t.grid, mesh));
  for (const SceneChunk& chunk : mesh.chunks)
    for (uint32_t level = 0; level < chunk.part_count; ++level) {
      const ScenePart& part = mesh.parts[chunk.first_part + level];
      const SceneIndexSet& set = mesh.index_sets[part.index_set];
      const uint32_t grid_triangles = 2 * (set.columns - 1) * (set.rows - 1);
      // A skirt segment takes four triangles, two for each side: a 2 x 2 part has 2 + 4 * 4 = 18
      // triangles, so 54 indices.
      ASSERT_EQ(set.count, 3 * (grid_triangles + 4 * (2 * (set.columns - 1) + 2 * (set.rows - 1))));
      // Parts of the same shape share an index set that counts vertices from 0, so the part's
      // first_vertex has to be added.
      auto at = [&](uint32_t i) { return &mesh.positions[size_t{part.first_vertex + mesh.indices[set.first + i]} * 3]; };
      int64_t skirt_up = 0, skirt_down = 0;
      for (uint32_t tri = 0; tri < set.count / 3; ++tri) {
        for (int k = 0; k < 3; ++k) ASSERT_LT(mesh.indices[set.first + tri * 3 + k], part.vertex_count);
        const float *a = at(tri * 3), *b = at(tri * 3 + 1), *d = at(tri * 3 + 2);
        const double ux = b[0] - a[0], uz = b[2] - a[2], vx = d[0] - a[0], vz = d[2] - a[2];
        // For a cell's first triangle, north-west, south-west, north-east, u is (0, 1) and v is
        // (1, 0) in (x, z), which gives +1.
        const double up = uz * vx - ux * vz;  // y of (b - a) x (d - a)
        if (tri < grid_triangles) {
          EXPECT_GT(up, 0) << "triangle " << tri;
        } else {
          // A skirt triangle stands upright; its outward normal says which way it is wound.
          const double uy = b[1] - a[1], vy = d[1] - a[1];
          // A wall runs along x or along z, so one of the two is zero and the sign of their sum
          // tells which way the triangle faces.
          const double nx = uy * vz - uz * vy, nz = ux * vy - uy * vx;
          (nx + nz > 0 ? skirt_up : skirt_down) += 1;
        }
      }
      EXPECT_EQ(skirt_up, skirt_down);
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, SceneMeshGrid, testing::ValuesIn(Grids),
                         [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST(SceneMesh, NormalsOfAPlaneAreItsNormalAtEveryLevel) {
  // Unequal steps make a slope that is divided by the wrong spacing, or by none, miss the expected
  // normal.
  const GridCase c = {"plane", 300, 2, 0.5f};
  TestGrid t = MakeGrid(c, false);
  SceneMesh mesh;
  ASSERT_TRUE(BuildSceneMesh(t.grid, mesh));
  // height 0.25 x - 0.5 z in world units: the normal (-0.25, 1, 0.5) normalised.
  const double length = std::sqrt(0.25 * 0.25 + 1 + 0.5 * 0.5);
  // About -27.7, 110.9 and 55.4; the 0.5 allowed below is the most that rounding to a whole number
  // can move them.
  const double expected[3] = {-0.25 / length * 127, 1 / length * 127, 0.5 / length * 127};
  for (const SceneChunk& chunk : mesh.chunks)
    for (uint32_t level = 0; level < chunk.part_count; ++level) {
      const ScenePart& part = mesh.parts[chunk.first_part + level];
      const SceneIndexSet& set = mesh.index_sets[part.index_set];
      // Stops before the skirt, whose vertices on the outline carry the outward normal instead of
      // the ground's.
      for (uint32_t v = 0; v < set.columns * set.rows; ++v)
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(mesh.normals[size_t{part.first_vertex + v} * 4 + k], expected[k], 0.5) << "vertex " << v;
    }
}

TEST(SceneMesh, IndicesOfTheLargestPartFitSixteenBits) {
  const GridCase c = {"large", 1025, 1, 1};
  TestGrid t = MakeGrid(c);
  SceneMesh mesh;
  ASSERT_TRUE(BuildSceneMesh(t.grid, mesh));
  EXPECT_EQ(mesh.chunks_x, 8u);
  uint32_t most = 0;
  for (const ScenePart& p : mesh.parts) most = std::max(most, p.vertex_count);
  EXPECT_EQ(most, 129u * 129 + 8 * 129);
  // Sixteen bits number vertices 0 to 65,535, hence at most 65,536 of them.
  EXPECT_LE(most, 65536u);
  // Eight levels a chunk (every point to the corners only), four shapes of index set at most.
  EXPECT_EQ(mesh.chunks[0].part_count, 8u);
  EXPECT_LE(mesh.index_sets.size(), 8u * 4);
}

TEST(SceneMesh, RefusesAGridTooSmallOrWithoutData) {
  TestGrid t = MakeGrid({"two", 2, 1, 1});
  SceneMesh mesh;
  // The copy shares t's height and colour pointers, so its size is the only thing to refuse.
  SceneGrid one = t.grid;
  one.n = 1;
  EXPECT_FALSE(BuildSceneMesh(one, mesh));
  SceneGrid no_colour = t.grid;
  no_colour.colour = nullptr;
  EXPECT_FALSE(BuildSceneMesh(no_colour, mesh));
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.chunks.empty());
}

}  // namespace
