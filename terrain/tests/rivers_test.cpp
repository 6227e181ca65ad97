#include "rivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "erosion_grids.h"
#include "parallel.h"

namespace {

struct RiverRunResult {
  std::vector<float> heights;
  RiverMaps maps;
  RiverReport report;
};

RiverRunResult RunRivers(std::vector<float> h, uint32_t cols, uint32_t rows, bool has_sea, float sea,
                         const RiverSettings& s, double dx = 1, double dy = 1) {
  RiverRunResult run;
  HeightGrid grid = MakeTestGrid(std::move(h), cols, rows, dx, dy, has_sea, sea);
  run.report = ErodeRivers(grid, s, &run.maps);
  run.heights = std::move(grid.heights);
  return run;
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Every side from 2 to 70, with a sea and without, open edges and closed: the same bits on
// 1, 2, 3, 4, 7 and 64 threads (the diffusion's blocks and the receivers' rows are split
// between them; the routing, incision and deposition are sequential).
TEST(Rivers, GiveTheSameBitsOnEverySideAndThreadCount) {
  for (uint32_t side = 2; side <= 70; ++side) {
    SCOPED_TRACE("side " + std::to_string(side));
    float sea = 0;
    const std::vector<float> h = MakeRoughGrid(side, side, side % 3 ? 0.25f : 0.0f, sea);
    RiverSettings s;
    s.steps = 3;
    s.open_edges = side % 2 == 0;
    s.incision = 1e-3, s.years = 600;  // a strong cut on the rough grid, in a few steps
    s.diffusion = 1e-3;
    s.talus = 0.8;
    RiverRunResult one;
    for (unsigned threads : {1u, 2u, 3u, 4u, 7u, 64u}) {
      SetThreadCount(threads);
      RiverRunResult many = RunRivers(h, side, side, side % 3 != 0, sea, s);
      if (threads == 1) {
        one = std::move(many);
        if (side > 4) {
          EXPECT_FALSE(SameBits(one.heights, h));
        }
        continue;
      }
      EXPECT_TRUE(SameBits(one.heights, many.heights)) << threads << " threads";
      EXPECT_TRUE(SameBits(one.maps.area, many.maps.area)) << threads << " threads";
      EXPECT_TRUE(SameBits(one.maps.lake_depth, many.maps.lake_depth)) << threads << " threads";
      EXPECT_EQ(one.report.lost_to_sea, many.report.lost_to_sea);
      EXPECT_EQ(one.report.lost_at_edges, many.report.lost_at_edges);
      EXPECT_EQ(one.report.moved, many.report.moved);
    }
  }
  SetThreadCount(0);
}

// The hillslopes of a step as the page's workers run them: the rows cut into bands, each
// band's held rows copied out and eroded chunk sub-steps at a time, its inner rows copied
// back, the totals added in block order.
void DiffuseInBands(RiverRun& run, uint32_t bands, uint32_t chunk) {
  const HillslopeView v = ViewHillslopes(run);
  const uint32_t cols = v.model.cols, rows = v.model.rows;
  const uint32_t all_blocks = CountHillslopeBlocks(0, rows);
  bands = std::min(bands, all_blocks);
  for (uint32_t done = 0; done < v.substeps; done += chunk) {
    const uint32_t substeps = std::min(chunk, v.substeps - done);
    std::vector<HillslopeLoss> losses(size_t{substeps} * all_blocks);
    std::vector<std::vector<float>> out(bands);
    for (uint32_t k = 0; k < bands; ++k) {
      const uint32_t y0 = std::min(rows, all_blocks * k / bands * HillslopeBlockRows);
      const uint32_t y1 = std::min(rows, all_blocks * (k + 1) / bands * HillslopeBlockRows);
      uint32_t first = 0, last = 0;
      FindHillslopeInputRows(v.model, y0, y1, substeps, first, last);
      const size_t from = size_t{first} * cols, to = size_t{last} * cols;
      const std::vector<float> h(v.heights + from, v.heights + to);
      const std::vector<uint8_t> kind(v.kind + from, v.kind + to), wet(v.wet + from, v.wet + to);
      const uint32_t blocks = CountHillslopeBlocks(y0, y1);
      std::vector<HillslopeLoss> band_losses(size_t{substeps} * blocks);
      std::vector<float> work;
      out[k].resize(size_t{y1 - y0} * cols);
      DiffuseHillslopeRows(v.model, {first, last - first, h.data(), kind.data(), wet.data()}, y0, y1, substeps,
                           out[k].data(), band_losses.data(), work);
      for (uint32_t s = 0; s < substeps; ++s)
        for (uint32_t b = 0; b < blocks; ++b)
          losses[size_t{s} * all_blocks + y0 / HillslopeBlockRows + b] = band_losses[size_t{s} * blocks + b];
    }
    // Every band read the heights before any is put back.
    for (uint32_t k = 0; k < bands; ++k)
      std::copy(out[k].begin(), out[k].end(),
                v.heights + size_t{std::min(rows, all_blocks * k / bands * HillslopeBlockRows)} * cols);
    AddHillslopeLosses(run, losses.data(), substeps);
  }
}

// The hillslopes in bands give the whole grid's bits, whatever the bands and the sub-steps
// a message carries: grids of odd and even sides, bands from one to more than the blocks.
TEST(Rivers, GiveTheSameBitsInBandsOfRows) {
  const struct {
    uint32_t side, bands, chunk;
  } cases[] = {{17, 1, 1000}, {2, 2, 16}, {17, 2, 16}, {33, 5, 3}, {50, 3, 1}, {65, 5, 16}, {70, 8, 7}, {97, 4, 20}, {129, 9, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE("side " + std::to_string(c.side) + ", " + std::to_string(c.bands) + " bands of " +
                 std::to_string(c.chunk) + " sub-steps");
    float sea = 0;
    const std::vector<float> h = MakeRoughGrid(c.side, c.side, c.side % 3 ? 0.25f : 0.0f, sea);
    RiverSettings s;
    s.steps = 3;
    s.open_edges = c.side % 2 == 0;
    s.incision = 1e-3, s.years = 600;
    s.diffusion = 1e-3;
    s.talus = 0.8;
    const RiverRunResult whole = RunRivers(h, c.side, c.side, c.side % 3 != 0, sea, s);
    RiverRunResult banded;
    HeightGrid grid = MakeTestGrid(h, c.side, c.side, 1, 1, c.side % 3 != 0, sea);
    RiverRunPtr run = BeginRivers(grid, s);
    for (uint32_t step = 0; step < RiverStepsOf(*run); ++step) {
      RunRiverDrainage(*run);
      DiffuseInBands(*run, c.bands, c.chunk);
    }
    banded.report = FinishRivers(*run, &banded.maps);
    banded.heights = std::move(grid.heights);
    EXPECT_TRUE(SameBits(whole.heights, banded.heights));
    EXPECT_TRUE(SameBits(whole.maps.area, banded.maps.area));
    EXPECT_EQ(whole.report.lost_to_sea, banded.report.lost_to_sea);
    EXPECT_EQ(whole.report.lost_at_edges, banded.report.lost_at_edges);
    EXPECT_EQ(whole.report.moved, banded.report.moved);
  }
}

// The flood: every point once in the order, after the point it drains to; levels at or
// above the heights; outlets at their own height.
TEST(FlowRouting, OrdersEveryPointAfterItsReceivers) {
  for (uint32_t side : {2u, 5u, 17u, 40u}) {
    SCOPED_TRACE(side);
    float sea = 0;
    const std::vector<float> h = MakeRoughGrid(side, 11, 0.2f, sea);
    for (bool open : {true, false}) {
      FlowGrid g;
      g.heights = h.data();
      g.cols = g.rows = side;
      g.has_sea = true, g.sea_height = sea;
      g.open_edges = open;
      FlowRouting r;
      RouteFlow(g, r);
      ASSERT_EQ(r.order.size(), h.size());
      std::vector<size_t> rank(h.size(), h.size());
      for (size_t k = 0; k < r.order.size(); ++k) rank[r.order[k]] = k;
      for (size_t i = 0; i < h.size(); ++i) {
        ASSERT_LT(rank[i], h.size()) << "point " << i << " never reached";
        EXPECT_GE(r.level[i], h[i]);
        Receivers rec;
        FindReceivers(g, r, uint32_t(i), rec);
        if (r.kind[i] != LandPoint) {
          EXPECT_EQ(r.level[i], h[i]);
          EXPECT_EQ(rec.count, 0u);
        }
        double shares = 0;
        for (uint32_t j = 0; j < rec.count; ++j) {
          EXPECT_LT(rank[rec.point[j]], rank[i]) << "point " << i << " before its receiver";
          shares += rec.share[j];
        }
        if (rec.count) {
          EXPECT_NEAR(shares, 1.0, 1e-12);
        }
      }
      std::vector<double> area;
      AccumulateArea(g, r, area);
      double out = 0;
      for (size_t i = 0; i < h.size(); ++i)
        if (r.kind[i] != LandPoint) out += area[i];
      EXPECT_NEAR(out, double(h.size()), 1e-6 * double(h.size())) << "all the area leaves at the outlets";
    }
  }
}

// A bowl with a notch in its rim and a channel down from it: it becomes a lake at the
// notch's height, the sediment from its walls fills it step by step, and the water spills
// on through the notch.
TEST(Rivers, ABowlBecomesALakeThatFillsAndSpills) {
  const uint32_t n = 41;
  std::vector<float> h(size_t{n} * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const double r = std::sqrt((x - 20.0) * (x - 20.0) + (y - 20.0) * (y - 20.0));
      h[size_t{y} * n + x] = float(r <= 10 ? 2 + 0.5 * r : std::max(1.0, 7 - 0.3 * (r - 10)));
    }
  for (uint32_t y = 0; y <= 13; ++y)  // the notch, five points wide, and its channel
    for (uint32_t x = 18; x <= 22; ++x) h[size_t{y} * n + x] = float(y >= 10 ? 5.5 : 1 + 0.45 * y);
  RiverSettings s;
  s.incision = 1e-4, s.diffusion = 0, s.sediment = 1, s.talus = 10, s.open_edges = true;
  double volume = -1, first_volume = 0, raised = 0;
  float level = 0;
  std::vector<uint32_t> first_lake;
  for (double years : {10.0, 1000.0, 4000.0, 20000.0}) {
    SCOPED_TRACE(std::to_string(years) + " years");
    s.years = years;
    s.steps = 8;
    const RiverRunResult run = RunRivers(h, n, n, false, 0, s);
    const uint32_t centre = 20 * n + 20;
    if (years == 10.0) {
      ASSERT_EQ(run.maps.lakes.size(), 1u);
      EXPECT_NE(run.maps.lake[centre], 0u);
      EXPECT_NEAR(run.maps.lakes[0].level, 5.5, 0.05) << "the lake stands at the notch";
      volume = first_volume = run.maps.lakes[0].volume;
      level = run.maps.lakes[0].level;
      first_lake = run.maps.lake;
      continue;
    }
    const double now = run.maps.lakes.empty() ? 0 : run.maps.lakes[0].volume;
    EXPECT_LT(now, volume) << "the lake shrinks";
    volume = now;
    if (run.maps.lakes.empty()) continue;  // filled and drained: the river runs on through
    double bed = 0;
    for (size_t i = 0; i < h.size(); ++i)
      if (first_lake[i]) bed += double(run.heights[i]) - h[i];
    EXPECT_GT(bed, raised) << "sediment lies on its floor";
    raised = bed;
    if (!run.maps.lakes.empty()) {
      EXPECT_LE(run.maps.lakes[0].level, level + 1e-3f);
    }
  }
  EXPECT_LT(volume, 0.5 * first_volume) << "the lake is at most half what it was";
}

// A V-shaped valley: its floor lowers at every checkpoint, most where most water runs.
TEST(Rivers, AValleyFloorLowersAtEveryCheckpoint) {
  const uint32_t n = 48;
  const std::vector<float> start = MakeValleyGrid(n);
  RiverSettings s;
  s.incision = 1e-4, s.diffusion = 1e-3, s.steps = 10;
  double floor = 1e30;
  for (double years : {1000.0, 3000.0, 9000.0}) {
    SCOPED_TRACE(std::to_string(years) + " years");
    s.years = years;
    const RiverRunResult run = RunRivers(start, n, n, true, 0, s);
    double sum = 0;
    for (uint32_t y = 4; y < 30; ++y) sum += run.heights[size_t{y} * n + n / 2] + run.heights[size_t{y} * n + n / 2 - 1];
    EXPECT_LT(sum, floor);
    floor = sum;
    // The mass: what left and what is left make what was there.
    EXPECT_NEAR(run.report.terrain_before - run.report.terrain_after + run.report.filled,
                run.report.lost_to_sea + run.report.lost_at_edges, 1e-6 * run.report.terrain_before);
  }
}

// The sea keeps its heights exactly and no land ends below it.
TEST(Rivers, TheSeaKeepsItsHeightAndNoLandEndsBelowIt) {
  float sea = 0;
  const std::vector<float> h = MakeRoughGrid(64, 5, 0.35f, sea);
  RiverSettings s;
  s.incision = 1e-3, s.years = 5000, s.steps = 6;
  const RiverRunResult run = RunRivers(h, 64, 64, true, sea, s);
  for (size_t i = 0; i < h.size(); ++i) {
    if (h[i] <= sea) {
      EXPECT_EQ(run.heights[i], h[i]) << i;
    }
    EXPECT_GE(run.heights[i], sea) << i;
  }
}

}  // namespace
