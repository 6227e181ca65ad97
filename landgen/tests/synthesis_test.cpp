// Terrain synthesis: the random source, the matrix and its corners, the midpoint
// displacement, and the sea and snow levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "synthesis.h"
#include "growth_cases.h"

namespace {

// Pins terrain synthesis to known numbers, bits and checksums, from single draws up to levelled
// landscapes. A matrix starts at the marker 987.0, SeedCorners restarts the random source and
// draws four heights, Displace fills in the rest, and MeasureHeights and AddElements then find the
// sea and snow levels. The draw count and the call count are shared state, so a test reads them
// before it seeds again. PlainGrowth repeats the displacement in simple form on the same random
// source, and equal bits need the same arithmetic and the same order of draws.
TEST(RandomSource, SeedOneGivesTheKnownDraws) {
  SeedRandom(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(DrawRandom(), expected);
  EXPECT_EQ(RandomDrawCount(), 5u);
  // The draw is bits 16 to 30 of the state, and DrawUniform reaches 1.0 exactly at 32767.
  SeedRandom(65535);
  uint32_t state = 65535;
  for (int i = 0; i < 1000; ++i) {
    // The expected value comes from a state stepped here, apart from the source under test. Odd
    // turns take DrawRandom and even ones DrawUniform, which shows that both move the one shared
    // state by exactly one step.
    state = StepRandomState(state);
    const int expected = static_cast<int>((state >> 16) & 0x7FFF);
    if (i % 2) EXPECT_EQ(DrawRandom(), expected);
    else EXPECT_EQ(DrawUniform(), expected / 32767.0);
  }
}

TEST(HeightMatrix, StartsUnsetAndSeedsTheFourCornersInOrder) {
  const uint32_t N = 16;
  float* m = CreateMatrix(N * N, 1);
  ASSERT_NE(m, nullptr);
  for (uint32_t i = 0; i < N * N; ++i) ASSERT_EQ(m[i], 987.0f) << i;
  SeedCorners(m, N, 16.0, 1);
  // The corners are drawn clockwise from (0, 0): indexes 0, 15, 255 and 240 at 16 points a side. A
  // draw becomes a share of the variance, so 41 gives 41 / 32767 x 16, about 0.020.
  EXPECT_EQ(m[0], static_cast<float>(41 / 32767.0 * 16.0));
  EXPECT_EQ(m[15], static_cast<float>(18467 / 32767.0 * 16.0));
  EXPECT_EQ(m[255], static_cast<float>(6334 / 32767.0 * 16.0));
  EXPECT_EQ(m[240], static_cast<float>(26500 / 32767.0 * 16.0));
  // A corner can't be miscounted as unset: a draw scaled by 16.0 is at most 16, far from 987.
  int unset = 0;
  for (uint32_t i = 0; i < N * N; ++i) unset += m[i] == UnsetHeight;
  EXPECT_EQ(unset, 252);
  // Four, whatever the tests before this one drew, because seeding the corners starts the count
  // again.
  EXPECT_EQ(RandomDrawCount(), 4u);
  FreeMatrix(m);
}

TEST(Displace, GrowsTheKnownFourByFourMatrix) {
  const uint32_t N = 4;
  float* m = CreateMatrix(N * N, 1);
  ASSERT_NE(m, nullptr);
  const double max_variance = std::pow(2.0, 2);
  SeedCorners(m, N, max_variance, 1);
  Displace(0, 0, 3, 3, static_cast<float>(max_variance), m, N, 2.0f, 1);
  // Three corners still hold their seeds: 18467 / 32767 x 4 = 2.254 at the top right, 0.773 at the
  // bottom right and 3.235 at the bottom left. The first was seeded at 0.005 but reads 1.330,
  // since (0, 0) is also the centre of the smallest rectangle there. The table is rounded to three
  // decimals, hence the tolerance of 0.0005.
  const double expected[4][4] = {{1.330, 1.470, 2.397, 2.254},
                                 {1.021, 2.387, 3.527, 3.098},
                                 {1.579, 1.799, 1.004, 2.082},
                                 {3.235, 1.924, 0.814, 0.773}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(m[y * 4 + x], expected[y][x], 0.0005) << x << "," << y;
  FreeMatrix(m);
}

TEST(Displace, MakesTheKnownCallsAndDrawsAndComputesEveryPoint) {
  struct Row {
    int16_t iterations;
    uint64_t calls, draws;
  };
  for (const Row& row : {Row{1, 1, 1}, Row{2, 9, 19}, Row{3, 57, 103}, Row{4, 281, 463},
                         Row{8, 86361, 130303}}) {
    const uint32_t N = 1u << row.iterations;
    float* m = CreateMatrix(N * N, 1);
    ASSERT_NE(m, nullptr);
    const double max_variance = std::pow(2.0, row.iterations);
    SeedCorners(m, N, max_variance, 77);
    // Saved before the growth, which must leave these three alone. The corner at (0, 0) is kept
    // apart because it must change: midpoints round down, so the 1 by 1 rectangle there has it as
    // its centre and writes it again.
    const float corners[3] = {m[N - 1], m[N * N - 1], m[(N - 1) * N]};
    const float first = m[0];
    Displace(0, 0, N - 1, N - 1, static_cast<float>(max_variance), m, N, 2.0f, 1);
    // For 4 points a side: the whole rectangle is one call, its four parts are four more, and of
    // these just the 2 by 2 part (1 to 3 both ways) splits again, into four. That makes 9.
    EXPECT_EQ(DisplaceCallCount(), row.calls) << row.iterations;
    // The four draws of SeedCorners are taken off, which leaves those of the displacement.
    EXPECT_EQ(RandomDrawCount() - 4, row.draws) << row.iterations;
    for (uint32_t i = 0; i < N * N; ++i) ASSERT_NE(m[i], UnsetHeight) << row.iterations << " at " << i;
    EXPECT_EQ(m[N - 1], corners[0]);
    EXPECT_EQ(m[N * N - 1], corners[1]);
    EXPECT_EQ(m[(N - 1) * N], corners[2]);
    EXPECT_NE(m[0], first);
    if (row.iterations == 1) {
      // The one call is a 1 by 1 rectangle: its centre is (0, 0) itself, made of
      // 3 x (0, 0) + 2 x (1, 0) + 2 x (0, 1) + (1, 1), with one draw.
      SeedCorners(m, N, max_variance, 1);
      float seeds[4];
      // The seeds are copied out first because Displace overwrites m[0]. With 2 points a side the
      // indexes 0 to 3 are (0, 0), (1, 0), (0, 1) and (1, 1).
      std::memcpy(seeds, m, sizeof seeds);
      const float sum_mean = static_cast<float>(
          (static_cast<double>(seeds[0]) * 3 + 2.0 * seeds[1] + 2.0 * seeds[2] + seeds[3]) / 8);
      Displace(0, 0, 1, 1, static_cast<float>(max_variance), m, N, 2.0f, 1);
      // 19169 is the fifth draw of seed 1, the first one left after the four corners. With a
      // variance of 2 the noise is 0.585 x 2 - 1, about 0.170.
      const double u = 19169 / 32767.0;
      EXPECT_FLOAT_EQ(m[0], static_cast<float>(sum_mean + (u * max_variance - max_variance * 0.5)));
    }
    FreeMatrix(m);
  }
}

TEST(Displace, SameSeedGivesTheSameMatrix) {
  const uint32_t N = 64;
  std::vector<float> a(N * N, UnsetHeight), b(N * N, UnsetHeight);
  for (auto* m : {&a, &b}) {
    SeedCorners(m->data(), N, std::pow(3.0, 6), 4242);
    Displace(0, 0, N - 1, N - 1, static_cast<float>(std::pow(3.0, 6)), m->data(), N, 3.0f, 1);
  }
  // Compares bits, not values, so a difference in the last place or in the sign of a zero would
  // show.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), N * N * sizeof(float)), 0);
}

TEST(Displace, WatchedGrowsTheSameBitsAndTellsItsShareDoneInOrder) {
  // Grids whose recursion stops above the watched depth (2 and 8 points a side) and deeper
  // ones, odd and even halves (L 0.5 and 0.0) among them.
  struct Case {
    const char* name;
    uint32_t N;
    // A lower bound, as one report may stand for a large share: the grid of two points is a single
    // call and may go straight to 256.
    uint32_t fewest_reports;
  };
  const Case cases[] = {{"two points", 2, 1}, {"eight points", 8, 4}, {"sixty-four", 64, 256}, {"ninety", 90, 200},
                        {"five hundred and twelve", 512, 256}};
  for (const Case& c : cases) {
    const double max_variance = std::pow(2.2, 9);
    std::vector<float> plain(size_t{c.N} * c.N, UnsetHeight), watched = plain;
    SeedCorners(plain.data(), c.N, max_variance, 77);
    Displace(0, 0, c.N - 1, c.N - 1, static_cast<float>(max_variance), plain.data(), c.N, 2.2f, 1);
    // Both counts are read before the extra draw below, which would raise the draw count, and
    // before the second seeding, which restarts it.
    const uint64_t calls = DisplaceCallCount(), draws = RandomDrawCount();
    const int next_draw = DrawRandom();
    SeedCorners(watched.data(), c.N, max_variance, 77);
    std::vector<uint32_t> told;
    // The callback appends to told without a lock, so it counts on its calls not overlapping.
    DisplaceWatched(static_cast<float>(max_variance), watched.data(), c.N, 2.2f, 4, [&](uint32_t done, uint32_t total) {
      EXPECT_EQ(total, 256u) << c.name;
      told.push_back(done);
    });
    EXPECT_EQ(std::memcmp(plain.data(), watched.data(), plain.size() * sizeof(float)), 0) << c.name;
    EXPECT_EQ(DisplaceCallCount(), calls) << c.name;
    EXPECT_EQ(RandomDrawCount(), draws) << c.name;
    EXPECT_EQ(DrawRandom(), next_draw) << c.name << ": the random source ends where the recursion leaves it";
    ASSERT_FALSE(told.empty()) << c.name;
    // Sorted order alone would let a share be told twice, such as 3, 3; the search for equal
    // neighbours rules that out.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) && std::adjacent_find(told.begin(), told.end()) == told.end())
        << c.name << ": the share only rises";
    EXPECT_EQ(told.back(), 256u) << c.name;
    EXPECT_GE(told.size(), c.fewest_reports) << c.name;
  }
}

// The displacement written out as plainly as its rules read, one element at a time, with the
// corner rule: an edge point at distance k = 0 with L 0.0 is a corner, already computed, and
// is left alone without a draw.
struct PlainGrowth {
  std::vector<float>& h;
  uint32_t N;
  double Variable;
  bool corner_rule = true;  // false: the corner is blended again, 0 by 0
  // Row by row, x running fastest. The widening to size_t comes before the multiplication, and the
  // reference lets callers write through it.
  float& At(int32_t x, int32_t y) { return h[static_cast<std::size_t>(y) * N + x]; }

  // Takes exactly one draw and gives a value from -m/2 to +m/2: a draw of 0.25 with m 4 gives 0.25
  // x 4 - 2 = -1.
  double Noise(double m) { return DrawUniform() * m - m * 0.5; }

  // Computes the midpoint of one side: the mean of the side's two ends plus noise, then drawn
  // towards the corner (ax, ay) by the share L / (k + L). With L 0.5 and k 1 that is a third of
  // the way; with L 0.0 there is no pull.
  void EdgePoint(int32_t tx, int32_t ty, float first, float second, int32_t ax, int32_t ay, int32_t k,
                 double L, double m) {
    // A side shared by two rectangles is computed by the first to reach it; the second returns
    // without a draw, which keeps later draws in step. A computed height of exactly 987.0 can't be
    // told from an unset one and passes this test again.
    if (At(tx, ty) != 987.0f) return;
    if (corner_rule && k == 0 && L == 0.0) return;
    // The sum is taken in double and narrowed to float before the noise is added. Narrowing at
    // another point would change the last bits, and the bits are compared.
    const float mean = static_cast<float>((static_cast<double>(first) + second) / 2);
    const float H = static_cast<float>(mean + Noise(m));
    const double a = At(ax, ay);
    At(tx, ty) = static_cast<float>(H + (a - H) * L / (k + L));
  }

  void Displace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m) {
    // L comes from the width alone and serves the upright sides too: width 3 gives 0.0, width 2
    // gives 0.5. A rectangle 2 wide and 1 high therefore reaches its left side with k = 0 and L
    // 0.5, where the share is 1 and the corner's own height comes back.
    const double L = ((x2 - x1 - 1) & 1) ? 0.5 : 0.0;
    const int32_t xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
    // Top, bottom, left, right: the order decides which draw each point gets, so it can't be
    // changed without changing the landscape.
    EdgePoint(xm, y1, At(x1, y1), At(x2, y1), x1, y1, xm - x1, L, m);
    EdgePoint(xm, y2, At(x1, y2), At(x2, y2), x1, y2, xm - x1, L, m);
    EdgePoint(x1, ym, At(x1, y1), At(x1, y2), x1, y1, ym - y1, L, m);
    EdgePoint(x2, ym, At(x2, y1), At(x2, y2), x2, y1, ym - y1, L, m);
    double sum = 0;
    for (float v : {At(x1, y1), At(x2, y1), At(x1, y2), At(x2, y2), At(xm, y1), At(xm, y2), At(x1, ym),
                    At(x2, ym)})
      sum += v;
    const float mean = static_cast<float>(sum / 8);
    const float H = static_cast<float>(mean + Noise(m));
    const double a = At(x1, y1);
    // Unlike an edge point, the centre is written even if it already holds a height. With width 2
    // the pull towards the top left corner is 0.7071 / (1.5 x 1.4142), about a third.
    At(xm, ym) = L == 0.5 ? static_cast<float>(H + (a - H) * 0.7071 / ((xm + L - x1) * 1.4142)) : H;
    // Ends the recursion once a midpoint falls on a side, as it does when the width or the height
    // is 1; splitting further would give the same rectangle again.
    if (xm == x1 || xm == x2 || ym == y1 || ym == y2) return;
    // Scales the variance by each part's share of the side. For width 3, Variable 2 and m 4,
    // across is 3, so the left parts get 1 x 4 / 3 = 1.33 and the right ones 2 x 4 / 3 = 2.67.
    const double across = (x2 - x1) * Variable / 2, down = (y2 - y1) * Variable / 2;
    Displace(x1, y1, xm, ym, static_cast<float>((xm - x1) * static_cast<double>(m) / across));
    Displace(xm, y1, x2, ym, static_cast<float>((x2 - xm) * static_cast<double>(m) / across));
    Displace(x1, ym, xm, y2, static_cast<float>((ym - y1) * static_cast<double>(m) / down));
    Displace(xm, ym, x2, y2, static_cast<float>((y2 - ym) * static_cast<double>(m) / down));
  }
};

// Runs where a computed height comes out at exactly 987.0 and is later the corner of a
// rectangle that reaches it as an edge point at k = 0 with L 0.0 (found by scanning seeds).
// Without the corner rule these grew not-a-number heights and were refused.
TEST(Displace, HeightAtTheMarkerIsLeftAsACornerAndTheRunFinishes) {
  const GrowthCase cases[] = {
      {"Splits10Seed13", 10, 2.0f, 13},        // also a 987.0 at k > 0, computed again
      {"Splits10Seed513", 10, 2.0f, 513},      // a centre at 987.0, the corner of four leaves
      {"IncludeFileV3Seed55", 8, 3.0f, 55},
      {"IncludeFileV3Seed6482", 8, 3.0f, 6482},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> grown = GrowSerially(c);
    // Read now, because SeededMatrix below seeds the source again for the plain version.
    const uint64_t draws = RandomDrawCount();
    double max_variance = 0;
    std::vector<float> plain = SeededMatrix(c, max_variance);
    const uint32_t N = 1u << c.iterations;
    PlainGrowth{plain, N, c.variable}.Displace(0, 0, N - 1, N - 1, static_cast<float>(max_variance));
    EXPECT_EQ(RandomDrawCount(), draws);
    EXPECT_EQ(std::memcmp(grown.data(), plain.data(), grown.size() * sizeof(float)), 0);
    for (float h : grown) ASSERT_TRUE(std::isfinite(h));
    // The case is really met: blending the corner again spreads not-a-number heights.
    std::vector<float> unruled = SeededMatrix(c, max_variance);
    PlainGrowth{unruled, N, c.variable, false}.Displace(0, 0, N - 1, N - 1, static_cast<float>(max_variance));
    EXPECT_FALSE(std::all_of(unruled.begin(), unruled.end(), [](float h) { return std::isfinite(h); }));
    // Levelled on a copy, since AddElements writes into the matrix it is given.
    std::vector<float> levelled = grown;
    HeightLevels levels;
    MeasureHeights(levelled.data(), static_cast<uint32_t>(levelled.size()), levels, 1);
    EXPECT_EQ(AddElements(levelled.data(), static_cast<uint32_t>(levelled.size()), 0.40f, 1.00f, levels, 1),
              ElementsResult::Ok);
  }
}

// Runs with a computed 987.0 that finished before the corner rule keep their bits: a corner
// at 987.0 reached at k = 0 with L 0.5 keeps its draw, a 987.0 at k > 0 is computed again.
TEST(Displace, RunsThatFinishedBeforeTheCornerRuleKeepTheirBits) {
  const struct {
    GrowthCase growth;
    uint64_t checksum;  // of the matrix grown before the rule
  } cases[] = {
      {{"CornerAtHalfShare", 10, 2.0f, 5755}, 0xc3c24cb8b3109c5eull},
      {{"ComputedAgain", 10, 2.0f, 29356}, 0xb415b574efbb6016ull},
      {{"ComputedAgainToo", 10, 2.0f, 44836}, 0xf18484a8f9a331d3ull},
      {{"NoMarker", 10, 2.0f, 1}, 0xef604762dd0ace65ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.growth.name);
    const std::vector<float> grown = GrowSerially(c.growth);
    // Both versions are held to the stored checksum, here and below, so a change made alike in the
    // two of them still fails.
    EXPECT_EQ(HeightChecksum(grown), c.checksum);
    double max_variance = 0;
    std::vector<float> plain = SeededMatrix(c.growth, max_variance);
    const uint32_t N = 1u << c.growth.iterations;
    PlainGrowth{plain, N, c.growth.variable}.Displace(0, 0, N - 1, N - 1, static_cast<float>(max_variance));
    EXPECT_EQ(HeightChecksum(plain), c.checksum);
  }
}

// ---------------------------------------------------------------------------------------

struct LevelCase {
  const char* name;
  std::vector<float> heights;
  // Shares of the height range, counted up from the minimum: heights from -2 to 6 with water 0.25
  // and snow 0.5 put the sea at -2 + 8 x 0.25 = 0 and the snow at 2.
  float water, snow;
  ElementsResult result;
  float min, max, sea, snow_height;
  std::vector<float> levelled;  // the matrix afterwards
};

TEST(SeaAndSnowLevels, MeasureAndLevelAsTheTableSays) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked out in double and narrowed once per step, so that the exact comparison with the
  // measured levels can hold; 0.9f - 0.1f isn't a round number in float.
  const float full_range = static_cast<float>(static_cast<double>(0.9f) - 0.1f);
  const float full_sea = static_cast<float>(static_cast<double>(full_range) * 1.0f + 0.1f);
  const LevelCase cases[] = {
      {"NoWaterChangesNothing", {3, 1, 4, 1.5f}, 0.0f, 1.0f, ElementsResult::Ok, 1, 4, 1, 4, {3, 1, 4, 1.5f}},
      {"FirstIsMaximum", {9, 1, 4, 2}, 0.5f, 1.0f, ElementsResult::Ok, 1, 9, 5, 9, {9, 5, 5, 5}},
      {"FirstIsMinimum", {-2, 1, 4, 6}, 0.25f, 0.5f, ElementsResult::Ok, -2, 6, 0, 2, {0, 1, 4, 6}},
      {"EqualToSeaIsStoredOver", {0, 2, 4, 8}, 0.25f, 1.0f, ElementsResult::Ok, 0, 8, 2, 8, {2, 2, 4, 8}},
      {"FullWaterFlattensAll", {0.1f, 0.7f, 0.3f, 0.9f}, 1.0f, 1.0f, ElementsResult::Ok, 0.1f, 0.9f,
       full_sea, full_sea, {}},
      {"NoRelief", {2.5f, 2.5f, 2.5f, 2.5f}, 0.4f, 1.0f, ElementsResult::NoLandmass, 2.5f, 2.5f, 2.5f, 2.5f,
       {2.5f, 2.5f, 2.5f, 2.5f}},
      {"InfiniteHeight", {1, inf, 2, 3}, 0.4f, 1.0f, ElementsResult::OutOfRange, 1, inf, inf, inf, {}},
      {"HiddenNotANumber", {1, nan, 2, 3}, 0.5f, 1.0f, ElementsResult::OutOfRange, 1, 3, 2, 3, {}},
      {"RangeBeyondFloat", {-3e38f, 3e38f, 0, 0}, 0.5f, 1.0f, ElementsResult::OutOfRange, -3e38f, 3e38f,
       0, 0, {}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> m = c.heights;
    HeightLevels levels;
    MeasureHeights(m.data(), static_cast<uint32_t>(m.size()), levels, 1);
    EXPECT_EQ(levels.MinHeight, c.min);
    EXPECT_EQ(levels.MaxHeight, c.max);
    EXPECT_EQ(AddElements(m.data(), static_cast<uint32_t>(m.size()), c.water, c.snow, levels, 1), c.result);
    // A refused matrix has its minimum and maximum checked above, but not its levels or contents.
    // The row with a hidden not-a-number shows why both calls matter: measuring still gives 1 and
    // 3, and AddElements is what refuses it.
    if (c.result == ElementsResult::OutOfRange) continue;
    EXPECT_EQ(levels.SeaHeight, c.sea);
    EXPECT_EQ(levels.SnowHeight, c.snow_height);
    if (!c.levelled.empty()) {
      EXPECT_EQ(m, c.levelled);
    }
    for (float h : m) EXPECT_GE(h, levels.SeaHeight);
  }
}

TEST(SeaAndSnowLevels, DefaultLevelsOnAGrownLandscape) {
  const uint32_t N = 32;
  float* m = CreateMatrix(N * N, 1);
  SeedCorners(m, N, 32.0, 9);
  Displace(0, 0, N - 1, N - 1, 32.0f, m, N, 2.0f, 1);
  HeightLevels levels;
  MeasureHeights(m, N * N, levels, 1);
  ASSERT_EQ(AddElements(m, N * N, 0.40f, 1.00f, levels, 1), ElementsResult::Ok);
  EXPECT_EQ(levels.HeightRange, levels.MaxHeight - levels.MinHeight);
  EXPECT_EQ(levels.SeaHeight,
            static_cast<float>(static_cast<double>(levels.HeightRange) * 0.40f + levels.MinHeight));
  // With snow at 1.00 the level is the range plus the minimum, and the rounding of the range may
  // leave it a last place away from the maximum; hence a tolerance of a millionth.
  EXPECT_NEAR(levels.SnowHeight, levels.MaxHeight, std::abs(levels.MaxHeight) * 1e-6f);
  int at_sea = 0;
  for (uint32_t i = 0; i < N * N; ++i) {
    ASSERT_GE(m[i], levels.SeaHeight);
    at_sea += m[i] == levels.SeaHeight;
  }
  // The lowest point lies below a sea at 40 % of the range, so at least that one must have been
  // raised to it.
  EXPECT_GT(at_sea, 0);
  FreeMatrix(m);
}

}  // namespace
