#include "erosion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "erosion_grids.h"
#include "thread_sweep.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

struct ErodedGrid {
  std::vector<float> heights;
  ErosionFlow flow;
  ErosionReport report;
};

ErodedGrid ErodeRectangle(std::vector<float> h, uint32_t cols, uint32_t rows, bool has_sea, float sea,
                          ErosionSettings s, double step_x = 1, double step_y = 1) {
  ErodedGrid run;
  HeightGrid grid = MakeTestGrid(std::move(h), cols, rows, step_x, step_y, has_sea, sea);
  run.report = ErodeGrid(grid, s, &run.flow);
  run.heights = std::move(grid.heights);
  return run;
}

ErodedGrid Erode(std::vector<float> h, uint32_t side, bool has_sea, float sea, ErosionSettings s, double step_x = 1,
          double step_y = 1) {
  return ErodeRectangle(std::move(h), side, side, has_sea, sea, s, step_x, step_y);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Erosion, GivesTheSameBitsOnAnyNumberOfThreads) {
  struct Case {
    const char* name;
    uint32_t side;
    float sea_share;
    double step_x, step_y;
  } cases[] = {
      {"rough with a sea", 128, 0.35f, 1.0, 1.0},
      {"rough without a sea", 64, 0.0f, 0.5, 0.5},
      {"unequal steps", 72, 0.2f, 0.75, 1.5},
      {"side not a whole number of blocks", 37, 0.3f, 1.0, 1.0},
      {"fewer rows than threads", 5, 0.3f, 1.0, 1.0},
  };
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float sea = 0;
    std::vector<float> h = MakeRoughGrid(c.side, 3, c.sea_share, sea);
    ErosionSettings s;
    s.steps = 40;
    s.talus = 0.6;
    s.threads = 1;
    const ErodedGrid one = Erode(h, c.side, c.sea_share > 0, sea, s, c.step_x, c.step_y);
    EXPECT_FALSE(SameBits(one.heights, h));
    for (unsigned threads : {2u, 3u, 7u, all}) {
      s.threads = threads;
      const ErodedGrid many = Erode(h, c.side, c.sea_share > 0, sea, s, c.step_x, c.step_y);
      EXPECT_TRUE(SameBits(one.heights, many.heights)) << threads << " threads";
      EXPECT_TRUE(SameBits(one.flow.flow, many.flow.flow)) << threads << " threads";
      EXPECT_EQ(one.report.lost_to_sea, many.report.lost_to_sea);
      EXPECT_EQ(one.report.moved, many.report.moved);
      EXPECT_EQ(many.report.bands, std::min(threads, (c.side + 7) / 8));
    }
  }
}

// Steps run a few to a pass, the rows near a band's edges worked by both bands: step counts
// that leave a shorter last pass, bands of one or two blocks and a last band of one or a
// few rows, with each process alone and both.
TEST(Erosion, GivesTheSameBitsForAnyStepCountAcrossBandEdges) {
  struct Process {
    const char* name;
    double rain, thermal_rate;
  } processes[] = {
      {"rain and weathering", -1, 0.5},
      {"rain alone", -1, 0},
      {"weathering alone", 0, 0.5},
  };
  struct Grid {
    const char* name;
    uint32_t side;
  } grids[] = {
      {"last band one row", 33},
      {"last band five rows", 61},
  };
  for (const Grid& g : grids)
    for (const Process& p : processes)
      for (uint32_t steps : {1u, 2u, 5u, 7u, 41u}) {
        SCOPED_TRACE(std::string(g.name) + ", " + p.name + ", " + std::to_string(steps) + " steps");
        float sea = 0;
        const std::vector<float> h = MakeRoughGrid(g.side, 5, 0.25f, sea);
        ErosionSettings s;
        s.steps = steps;
        s.talus = 0.6;
        s.rain = p.rain;
        s.thermal_rate = p.thermal_rate;
        s.threads = 1;
        const ErodedGrid one = Erode(h, g.side, true, sea, s);
        for (unsigned threads : {2u, 3u, 5u, 8u}) {
          s.threads = threads;
          const ErodedGrid many = Erode(h, g.side, true, sea, s);
          EXPECT_TRUE(SameBits(one.heights, many.heights)) << threads << " threads";
          EXPECT_TRUE(SameBits(one.flow.flow, many.flow.flow)) << threads << " threads";
          EXPECT_EQ(one.report.lost_to_sea, many.report.lost_to_sea) << threads << " threads";
          EXPECT_EQ(one.report.moved, many.report.moved) << threads << " threads";
          EXPECT_EQ(one.report.terrain_after, many.report.terrain_after) << threads << " threads";
        }
      }
}

struct SweptProcess {
  const char* name;
  double rain, thermal_rate;
};
constexpr SweptProcess SweptProcesses[] = {
    {"rain and weathering", -1, 0.5},
    {"rain alone", -1, 0},
    {"weathering alone", 0, 0.5},
};

// Seven steps of the process on the sweep's grid: its heights, flow map and totals.
std::string SweepErosion(const SweptProcess& p, const SweepGrid& grid, unsigned threads) {
  ErosionSettings s;
  s.steps = 7;
  s.talus = 0.6;
  s.rain = p.rain;
  s.thermal_rate = p.thermal_rate;
  s.threads = threads;
  const ErodedGrid run = ErodeRectangle(grid.heights, grid.cols, grid.rows, grid.has_sea, grid.sea_height, s);
  std::string bits;
  AppendBits(bits, run.heights);
  AppendBits(bits, run.flow.flow);
  for (double total : {run.report.terrain_before, run.report.terrain_after, run.report.lost_to_sea, run.report.moved})
    AppendBits(bits, total);
  return bits;
}

// Every side from 2 to 70 on 1 to 64 threads, each process alone and both: seven steps
// make a pass of four fused steps and one of three, so every band's end, the last band of
// seven rows included, is crossed both ways.
TEST(Erosion, GivesTheSameBitsOnEveryGridSideAndThreadCount) {
  for (const SweptProcess& p : SweptProcesses) {
    SCOPED_TRACE(p.name);
    ExpectSameBitsOnEveryThreadCount(
        [&](const SweepGrid& grid, unsigned threads) { return SweepErosion(p, grid, threads); });
  }
}

// The same on rectangles: the rows (the bands' and blocks' unit) apart from the columns (a
// row's points), either the more.
TEST(Erosion, GivesTheSameBitsOnEveryRectangleAndThreadCount) {
  for (const SweptProcess& p : SweptProcesses) {
    SCOPED_TRACE(p.name);
    ExpectSameBitsOnEveryRectangleAndThreadCount(
        [&](const SweepGrid& grid, unsigned threads) { return SweepErosion(p, grid, threads); });
  }
}

TEST(Erosion, WeatheringLeavesNoSlopeAboveTheTalusAndKeepsTheVolume) {
  const uint32_t n = 41;
  std::vector<float> cone = MakeConeGrid(n, 60);  // slope 3 against a talus of 0.8
  ErosionSettings s;
  s.steps = 3000;
  s.rain = 0;
  s.talus = 0.8;
  const ErodedGrid run = Erode(cone, n, false, 0, s);
  double steepest = 0, before = 0, after = 0;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const size_t i = size_t{y} * n + x;
      before += cone[i], after += run.heights[i];
      if (x + 1 < n) steepest = std::max(steepest, double(std::fabs(run.heights[i] - run.heights[i + 1])));
      if (y + 1 < n) steepest = std::max(steepest, double(std::fabs(run.heights[i] - run.heights[i + n])));
    }
  EXPECT_LE(steepest, 0.8 * 1.01);
  EXPECT_GT(run.report.moved, 1000);
  EXPECT_NEAR(after, before, 1e-5 * run.report.moved);
}

TEST(Erosion, RainDeepensTheValleyFloorAndLaysDownBelowIt) {
  const uint32_t n = 64;
  const std::vector<float> valley = MakeValleyGrid(n);
  ErosionSettings s;
  s.steps = 400;
  const ErodedGrid run = Erode(valley, n, false, 0, s);
  const uint32_t mid = n / 2, end = n * 3 / 4;
  double floor_drop = 0, basin_gain = 0;
  // The upper valley is cut down; its lower part fills up behind the basin's deposit.
  for (uint32_t y = 2; y < end / 3; ++y)
    floor_drop += valley[size_t{y} * n + mid] - run.heights[size_t{y} * n + mid];
  for (uint32_t y = end; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) basin_gain += run.heights[size_t{y} * n + x] - valley[size_t{y} * n + x];
  EXPECT_GT(floor_drop / (end / 3 - 2), 0.5) << "mean lowering of the upper valley floor";
  EXPECT_GT(basin_gain, 100.0) << "volume laid down in the basin below the valley";
}

std::vector<float> Transposed(const std::vector<float>& h, uint32_t cols, uint32_t rows) {
  std::vector<float> t(h.size());
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) t[size_t{x} * rows + y] = h[size_t{y} * cols + x];
  return t;
}

double MeanDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(double{a[i]} - b[i]);
  return sum / a.size();
}

// Nothing in the model tells X from Y but the steps and the rain, which is keyed by the
// point's index: without rain, a rectangle's transpose (its steps swapped) erodes to the
// transpose of its heights bit for bit; with rain it gets another pattern of drops and
// erodes alike: the same material moved and the heights within one percent of what the
// erosion moved and changed.
TEST(Erosion, ARectangleAndItsTransposeErodeAlike) {
  const struct {
    const char* name;
    uint32_t cols, rows;
    double rain, step_x, step_y;
    float sea_share;
  } cases[] = {
      {"weathering on a tall strip with a sea", 23, 61, 0, 1, 1, 0.3f},
      {"weathering on unequal steps", 40, 17, 0, 0.75, 1.5, 0.0f},
      {"rain on a tall strip with a sea", 23, 61, -1, 1, 1, 0.3f},
      {"rain on unequal steps", 40, 17, -1, 0.75, 1.5, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float sea = 0;
    const std::vector<float> h = MakeRoughRectangle(c.cols, c.rows, 5, c.sea_share, sea);
    ErosionSettings s;
    s.steps = 40;
    s.talus = 0.6;
    s.rain = c.rain;
    s.threads = 3;
    const bool has_sea = c.sea_share > 0;
    const ErodedGrid run = ErodeRectangle(h, c.cols, c.rows, has_sea, sea, s, c.step_x, c.step_y);
    const ErodedGrid turned =
        ErodeRectangle(Transposed(h, c.cols, c.rows), c.rows, c.cols, has_sea, sea, s, c.step_y, c.step_x);
    const std::vector<float> back = Transposed(turned.heights, c.rows, c.cols);
    ASSERT_FALSE(SameBits(run.heights, h));
    if (c.rain == 0) {
      EXPECT_TRUE(SameBits(run.heights, back));
      continue;
    }
    EXPECT_NEAR(run.report.moved, turned.report.moved, 0.01 * run.report.moved);
    EXPECT_LT(MeanDifference(run.heights, back), 0.01 * MeanDifference(run.heights, h));
  }
}

// A grid of one column or one row has no pipes to move water along both ways: it is left
// as it is.
TEST(Erosion, LeavesAGridOfOneColumnOrOneRowAsItIs) {
  const struct {
    uint32_t cols, rows;
  } sizes[] = {{1, 30}, {30, 1}, {1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    float sea = 0;
    const std::vector<float> h = MakeRoughRectangle(size.cols, size.rows, 2, 0.0f, sea);
    ErosionSettings s;
    s.threads = 2;
    const ErodedGrid run = ErodeRectangle(h, size.cols, size.rows, false, 0, s);
    EXPECT_EQ(run.report.steps, 0u);
    EXPECT_TRUE(SameBits(run.heights, h));
  }
}

TEST(Erosion, FlatGroundStaysFlat) {
  // The uneven rain makes the water run a little even on flat ground, which takes and lays
  // down a trace of material: well below a hundredth of the grid step.
  const uint32_t n = 32;
  ErosionSettings s;
  s.steps = 300;
  const ErodedGrid run = Erode(std::vector<float>(size_t{n} * n, 12.5f), n, false, 0, s);
  const auto [lo, hi] = std::minmax_element(run.heights.begin(), run.heights.end());
  EXPECT_LT(*hi - *lo, 1e-2f);
}

TEST(Erosion, TheSeaKeepsItsHeightAndNothingGoesBelowIt) {
  const uint32_t n = 96;
  float sea = 0;
  const std::vector<float> h = MakeRoughGrid(n, 5, 0.4f, sea);
  ErosionSettings s;
  s.steps = 200;
  s.talus = 0.3;
  s.erosion_rate = 1;
  const ErodedGrid run = Erode(h, n, true, sea, s);
  size_t sea_points = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    if (h[i] == sea) {
      ++sea_points;
      ASSERT_EQ(std::memcmp(&h[i], &run.heights[i], 4), 0) << "point " << i;
      ASSERT_EQ(run.flow.flow[i], 0.0f);
    }
    ASSERT_GE(run.heights[i], sea) << "point " << i;
  }
  EXPECT_GT(sea_points, h.size() / 10);
  EXPECT_GT(run.report.lost_to_sea, 0);
}

// Where the water cuts a point right down to the sea in the step its ground also slides
// (no talus, heights small beside the grid step, so the water can carry them all), the
// cut leaves what slides away: the point ends at the sea, not below it, and the mass still
// balances (not near 1e-28, where sediment under 1e-30 counts as none and a thousandth of
// what moved is lost so, as it was before).
TEST(Erosion, NoPointEndsBelowTheSeaWhenTheWaterAndTheSlideTakeFromItTogether) {
  const struct {
    const char* name;
    float scale;
    uint32_t seed;
    bool balanced;
  } cases[] = {
      {"heights near 1e-28", 1e-28f, 1, false},
      {"heights near 1e-20", 1e-20f, 1, true},
      {"heights near 1e-5", 1e-5f, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t n = 24;
    float sea = 0;
    std::vector<float> h = MakeRoughGrid(n, c.seed, 0.3f, sea);
    for (float& v : h) v *= c.scale;
    sea *= c.scale;
    ErosionSettings s;
    s.steps = 50;
    s.talus = 0;
    s.erosion_rate = 1;
    const ErodedGrid run = Erode(h, n, true, sea, s);
    double before = 0, after = 0;
    for (size_t i = 0; i < h.size(); ++i) {
      ASSERT_GE(run.heights[i], sea) << "point " << i << " ends " << sea - run.heights[i] << " below the sea";
      if (h[i] == sea) {
        ASSERT_EQ(run.heights[i], sea) << "point " << i;
      }
      before += h[i], after += run.heights[i];
    }
    EXPECT_GT(run.report.moved, 0);
    if (c.balanced) {
      EXPECT_NEAR(before, after + run.report.lost_to_sea, 1e-5 * run.report.moved);
    }
  }
}

TEST(Erosion, BalancesTheMassWithWhatReachedTheSea) {
  struct Case {
    const char* name;
    float sea_share;
    double talus;
  } cases[] = {{"with a sea", 0.3f, 1.0}, {"without", 0.0f, 1.0}, {"steep talus", 0.3f, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float sea = 0;
    const uint32_t n = 80;
    std::vector<float> h = MakeRoughGrid(n, 9, c.sea_share, sea);
    ErosionSettings s;
    s.steps = 300;
    s.talus = c.talus;
    const ErodedGrid run = Erode(h, n, c.sea_share > 0, sea, s);
    double before = 0, after = 0;
    for (size_t i = 0; i < h.size(); ++i) before += h[i], after += run.heights[i];
    EXPECT_GT(run.report.moved, 100);
    EXPECT_NEAR(before, after + run.report.lost_to_sea, 1e-5 * run.report.moved);
    EXPECT_NEAR(run.report.terrain_before, before, 1e-9 * before);
    EXPECT_NEAR(run.report.terrain_after, after, 1e-9 * after);
  }
}

TEST(Erosion, MakesNothingInfiniteOrNotANumberOnExtremeGrids) {
  std::vector<float> spike(16 * 16, 0.0f);
  spike[8 * 16 + 8] = 1e6f;
  std::vector<float> huge_steps(16 * 16, 0.0f);
  for (size_t i = 0; i < huge_steps.size(); ++i) huge_steps[i] = (i % 2) ? 3e37f : -3e37f;
  struct Case {
    const char* name;
    std::vector<float> h;
    uint32_t side;
    bool has_sea;
    float sea;
  } cases[] = {
      {"a spike of a million", spike, 16, true, 0.0f},
      {"one height everywhere", std::vector<float>(64, 7.0f), 8, true, 7.0f},
      {"a 2 x 2 grid", {0.0f, 5.0f, 9.0f, 2.0f}, 2, false, 0.0f},
      {"heights near the float's end", huge_steps, 16, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (double rain : {-1.0, 1e6}) {
      ErosionSettings s;
      s.steps = 50;
      s.rain = rain;
      s.erosion_rate = 1;
      s.talus = 0;
      const ErodedGrid run = Erode(c.h, c.side, c.has_sea, c.sea, s);
      for (size_t i = 0; i < run.heights.size(); ++i) {
        ASSERT_TRUE(std::isfinite(run.heights[i])) << "point " << i;
        ASSERT_TRUE(std::isfinite(run.flow.flow[i])) << "point " << i;
      }
      ASSERT_TRUE(std::isfinite(run.report.moved));
    }
  }
}

TEST(Erosion, RefusesBadSettings) {
  struct Case {
    const char* name;
    double ErosionSettings::*field;
    double value;
  } cases[] = {
      {"negative talus", &ErosionSettings::talus, -0.1},
      {"talus not a number", &ErosionSettings::talus, std::nan("")},
      {"negative erosion", &ErosionSettings::erosion_rate, -1},
      {"deposition above 1", &ErosionSettings::deposition_rate, 1.5},
      {"rain not a number", &ErosionSettings::rain, std::nan("")},
      {"infinite capacity", &ErosionSettings::capacity, INFINITY},
  };
  std::string why;
  EXPECT_TRUE(CheckErosionSettings(ErosionSettings{}, why)) << why;
  for (const Case& c : cases) {
    ErosionSettings s;
    s.*c.field = c.value;
    why.clear();
    EXPECT_FALSE(CheckErosionSettings(s, why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(Erosion, RainDependsOnTheSeed) {
  float sea = 0;
  const std::vector<float> h = MakeRoughGrid(48, 2, 0.2f, sea);
  ErosionSettings s;
  s.steps = 30;
  const ErodedGrid a = Erode(h, 48, true, sea, s);
  s.seed = 2;
  const ErodedGrid b = Erode(h, 48, true, sea, s);
  EXPECT_FALSE(SameBits(a.heights, b.heights));
}

#if defined(__x86_64__) || defined(__i386__)
// Flush-to-zero and denormals-are-zero would change results between builds; neither may
// be on, in the program's thread or in a thread it starts.
TEST(Erosion, RunsWithoutFlushToZero) {
  auto check = [] {
    const unsigned csr = _mm_getcsr();
    EXPECT_EQ(csr & 0x8000u, 0u) << "FTZ is on";
    EXPECT_EQ(csr & 0x0040u, 0u) << "DAZ is on";
  };
  check();
  std::thread(check).join();
}
#endif

}  // namespace
