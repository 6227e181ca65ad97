// Resampling a height grid: the corners and the sea kept, every height inside the input's
// range, planes kept where the filter should keep them, the same result however the rows
// are shared out, and a landscape's ground span and materials carried over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "resample.h"

namespace {

// Rough ground with spikes, which Catmull-Rom overshoots, over a sea: every value at or
// below the sea level is levelled to it, as landgen does.
std::vector<float> RoughGround(uint32_t n, uint32_t seed, float sea) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> height(-50.0f, 50.0f);
  std::vector<float> z(size_t{n} * n);
  for (float& v : z) v = std::max(sea, height(random));
  for (size_t k = 0; k < z.size(); k += 7) z[k] = (k / 7) % 2 ? 300.0f : sea;  // spikes and pits
  return z;
}

struct SizeCase {
  const char* name;
  uint32_t n, m;
};
const SizeCase Sizes[] = {{"EnlargeALittle", 16, 17},  {"EnlargeMuch", 9, 127},  {"EnlargeToUnreal", 256, 253 + 252},
                          {"ShrinkALittle", 64, 63},   {"ShrinkByAWholeFactor", 257, 65}, {"ShrinkMuch", 300, 7},
                          {"ShrinkToTwo", 50, 2},      {"Same", 33, 33}};

class ResampleSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleSizes, CornersKeptAndEveryHeightWithinTheInputsRange) {
  const SizeCase& c = GetParam();
  const float sea = -10.0f;
  const std::vector<float> z = RoughGround(c.n, c.n * 31 + c.m, sea);
  const std::vector<float> out = ResampleHeights(z.data(), c.n, c.m);
  ASSERT_EQ(out.size(), size_t{c.m} * c.m);
  const size_t n = c.n, m = c.m;
  EXPECT_EQ(out[0], z[0]);
  EXPECT_EQ(out[m - 1], z[n - 1]);
  EXPECT_EQ(out[(m - 1) * m], z[(n - 1) * n]);
  EXPECT_EQ(out[m * m - 1], z[n * n - 1]);
  const auto [low, high] = std::minmax_element(z.begin(), z.end());
  for (float v : out) {
    ASSERT_GE(v, *low);
    ASSERT_LE(v, *high);
  }
}

TEST_P(ResampleSizes, PointsReadingOnlySeaAreExactlySea) {
  // The sea covers the grid but for land in the last quarter of the rows and columns.
  const SizeCase& c = GetParam();
  const float sea = 3.25f;
  std::vector<float> z(size_t{c.n} * c.n, sea);
  const uint32_t shore = c.n * 3 / 4;
  for (uint32_t y = shore; y < c.n; ++y)
    for (uint32_t x = shore; x < c.n; ++x) z[size_t{y} * c.n + x] = sea + 1.0f + float(x * y % 17);
  const std::vector<float> out = ResampleHeights(z.data(), c.n, c.m);
  // Far enough from the shore that no filter reaches it: two points for Catmull-Rom, half
  // the window and a cell for the average.
  const double scale = double(c.n - 1) / double(c.m - 1);
  const double reach = c.m >= c.n ? 2.0 : scale / 2 + 1;
  size_t checked = 0;
  for (uint32_t y = 0; y < c.m; ++y)
    for (uint32_t x = 0; x < c.m; ++x) {
      const float v = out[size_t{y} * c.m + x];
      ASSERT_GE(v, sea);
      if (std::max(x, y) * scale + reach < shore) {
        ASSERT_EQ(v, sea) << x << ", " << y;
        ++checked;
      }
    }
  EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sides, ResampleSizes, ::testing::ValuesIn(Sizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A tilted plane: Catmull-Rom reproduces it anywhere, and an average over a window that
// is symmetric about its point in whole cells keeps it too.
TEST(Resample, PlanesKept) {
  for (const SizeCase& c : {SizeCase{"Enlarge", 17, 100}, SizeCase{"ShrinkByFour", 257, 65}}) {
    SCOPED_TRACE(c.name);
    auto plane = [](double x, double y) { return 2.0 * x - 0.75 * y + 40.0; };
    std::vector<float> z(size_t{c.n} * c.n);
    for (uint32_t y = 0; y < c.n; ++y)
      for (uint32_t x = 0; x < c.n; ++x) z[size_t{y} * c.n + x] = float(plane(x, y));
    const std::vector<float> out = ResampleHeights(z.data(), c.n, c.m);
    const double scale = double(c.n - 1) / double(c.m - 1);
    for (uint32_t y = 0; y < c.m; ++y)
      for (uint32_t x = 0; x < c.m; ++x)
        ASSERT_NEAR(out[size_t{y} * c.m + x], plane(x * scale, y * scale), 1e-3) << x << ", " << y;
  }
}

TEST(Resample, SameResultHoweverTheRowsAreSharedOut) {
  const std::vector<float> z = RoughGround(200, 5, 0.0f);
  // Pieces of three rows, run at once on their own threads, the last piece first.
  RangeRunner pieces = [](size_t count, const std::function<void(size_t, size_t)>& work) {
    std::vector<std::thread> threads;
    for (size_t begin = (count - 1) / 3 * 3;; begin -= 3) {
      threads.emplace_back(work, begin, std::min(count, begin + 3));
      if (begin == 0) break;
    }
    for (std::thread& t : threads) t.join();
  };
  for (uint32_t m : {77u, 333u}) {
    const std::vector<float> alone = ResampleHeights(z.data(), 200, m);
    const std::vector<float> shared = ResampleHeights(z.data(), 200, m, pieces);
    ASSERT_EQ(alone.size(), shared.size());
    EXPECT_EQ(std::memcmp(alone.data(), shared.data(), alone.size() * sizeof(float)), 0) << m;
  }
}

TEST(ResampleLandscape, SameGroundSpanAndTheMaterialUnderEachFace) {
  // 5 x 5 points 2.5 apart from (10, -4); the west half of the cells water, the east snow.
  const uint32_t n = 5, m = 9;
  Landscape land;
  land.vertex_count = n * n;
  land.face_count = 2 * (n - 1) * (n - 1);
  land.grid_size = n;
  land.faces_follow_grid = true;
  land.has_materials = true;
  land.materials = {"WHITE MATTE", "BLUE GLASS"};
  land.positions.Resize(size_t{n} * n * 3);
  for (uint32_t k = 0; k < n * n; ++k) {
    land.positions[k * 3] = 10.0f + 2.5f * float(k % n);
    land.positions[k * 3 + 1] = -4.0f + 2.5f * float(k / n);
    land.positions[k * 3 + 2] = float(k % 3);
  }
  land.face_material.Resize(land.face_count);
  for (uint32_t f = 0; f < land.face_count; ++f)
    land.face_material[f] = (f / 2) % (n - 1) < 2 ? WaterMaterial : SnowMaterial;
  land.zmin = 0;
  land.zmax = 2;

  Landscape out;
  ResampleLandscape(land, m, out);
  ASSERT_EQ(out.grid_size, m);
  EXPECT_EQ(out.vertex_count, m * m);
  EXPECT_EQ(out.face_count, 2 * (m - 1) * (m - 1));
  EXPECT_TRUE(out.faces_follow_grid);
  for (uint32_t k = 0; k < m * m; ++k) {
    EXPECT_FLOAT_EQ(out.positions[k * 3], 10.0f + 1.25f * float(k % m));
    EXPECT_FLOAT_EQ(out.positions[k * 3 + 1], -4.0f + 1.25f * float(k / m));
  }
  EXPECT_EQ(out.positions[(m * m - 1) * 3], 20.0f);
  EXPECT_EQ(out.positions[(m * m - 1) * 3 + 1], 6.0f);
  for (uint32_t f = 0; f < out.face_count; ++f)
    ASSERT_EQ(out.face_material[f], (f / 2) % (m - 1) < 4 ? WaterMaterial : SnowMaterial) << f;
  EXPECT_EQ(out.zmin, 0.0f);
  EXPECT_LE(out.zmax, 2.0f);
}

}  // namespace
