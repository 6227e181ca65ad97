#include "grid_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// A toy kernel of the scheduler's kind: each step, every point becomes a blend of itself
// and the points `reach` rows up and down (clamped to the grid). Its steps run fused, the
// steps before a pass's last kept in rings of the stencil's rows, as a real kernel does.
constexpr uint32_t Cols = 5;

struct ToyRun {
  uint32_t rows = 0, steps = 0, levels = 1;
  FusedStencil stencil;
  std::vector<float> grid[2];
  std::vector<std::vector<float>> rings;  // per band: (levels - 1) rings of ring_rows rows
};

void BlendRow(const ToyRun& run, uint32_t y, const float* up, const float* here, const float* down, float* out) {
  (void)run, (void)y;
  for (uint32_t x = 0; x < Cols; ++x) out[x] = 0.25f * up[x] + 0.5f * here[x] + 0.25f * down[x] + 0.001f * x;
}

// Row y of what step `level` of the band's pass reads: the grid's buffer or the step before's ring.
const float* ReadRow(const ToyRun& run, const float* ring, const float* grid, uint32_t level, uint32_t y) {
  if (level == 0) return grid + size_t{y} * Cols;
  return ring + (size_t{level - 1} * run.stencil.ring_rows + (y & (run.stencil.ring_rows - 1))) * Cols;
}

void RunToyPass(ToyRun& run, const GridBand& band, uint32_t pass) {
  const uint32_t levels = std::min(run.levels, run.steps - pass * run.levels);
  const float* in = run.grid[pass & 1].data();
  float* out = run.grid[(pass & 1) ^ 1].data();
  float* ring = run.rings[band.band].data();
  const uint32_t r = run.stencil.reach;
  RunFusedSteps(run.stencil, run.rows, band.y0, band.y1, levels, [&](uint32_t j, uint32_t y, const FusedRows&) {
    const uint32_t up = y > r ? y - r : 0, down = std::min(run.rows - 1, y + r);
    float* dst = j + 1 == levels ? out + size_t{y} * Cols
                                 : ring + (size_t{j} * run.stencil.ring_rows + (y & (run.stencil.ring_rows - 1))) * Cols;
    BlendRow(run, y, ReadRow(run, ring, in, j, up), ReadRow(run, ring, in, j, y), ReadRow(run, ring, in, j, down), dst);
  });
}

std::vector<float> StartGrid(uint32_t rows) {
  std::vector<float> g(size_t{rows} * Cols);
  for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<float>((i * 2654435761u) % 1000) * 0.01f;
  return g;
}

// The steps over the whole grid one at a time: what the fused bands must give.
std::vector<float> BlendWholeGrid(ToyRun run) {
  std::vector<float> a = run.grid[0], b(a.size());
  const uint32_t r = run.stencil.reach;
  for (uint32_t s = 0; s < run.steps; ++s) {
    for (uint32_t y = 0; y < run.rows; ++y) {
      const uint32_t up = y > r ? y - r : 0, down = std::min(run.rows - 1, y + r);
      BlendRow(run, y, &a[size_t{up} * Cols], &a[size_t{y} * Cols], &a[size_t{down} * Cols], &b[size_t{y} * Cols]);
    }
    a.swap(b);
  }
  return a;
}

// Every grid of 1 to 30 rows, blocks of 1 and 4 rows, 1 to 64 threads, one to eight steps
// a pass, stencils of one and two rows, rings as short as the stencil allows: the fused
// bands give the bits of the steps one at a time over the whole grid (a step reading a row
// its ring has already dropped, or one not yet made, gives other numbers).
TEST(GridBands, FusedBandsGiveTheBitsOfTheStepsOneAtATime) {
  const struct {
    uint32_t reach, levels, ring_rows;
  } stencils[] = {{1, 1, 4}, {1, 3, 4}, {1, 8, 4}, {2, 4, 8}, {2, 8, 8}};
  for (const auto& st : stencils)
    for (uint32_t block_rows : {1u, 4u})
      for (uint32_t rows = 1; rows <= 30; ++rows)
        for (unsigned threads : {1u, 2u, 3u, 7u, 64u}) {
          SCOPED_TRACE("reach " + std::to_string(st.reach) + ", " + std::to_string(st.levels) + " a pass, blocks of " +
                       std::to_string(block_rows) + ", " + std::to_string(rows) + " rows, " +
                       std::to_string(threads) + " threads");
          ToyRun run;
          run.rows = rows, run.steps = 2 * st.levels + 1, run.levels = st.levels;
          run.stencil = {st.reach, st.reach, st.ring_rows};
          run.grid[0] = StartGrid(rows), run.grid[1].assign(run.grid[0].size(), 0.0f);
          const std::vector<float> expected = BlendWholeGrid(run);
          BandedProcess p;
          p.rows = rows, p.block_rows = block_rows, p.threads = threads;
          p.passes = (run.steps + st.levels - 1) / st.levels;
          run.rings.resize(MostBands(p));
          p.start_band = [&](const GridBand& b) {
            run.rings[b.band].assign(size_t{st.levels} * st.ring_rows * Cols, -1.0f);
          };
          p.run_pass = [&](const GridBand& b, uint32_t pass) { RunToyPass(run, b, pass); };
          EXPECT_EQ(RunBandedProcess(p), MostBands(p));
          const std::vector<float>& got = run.grid[p.passes & 1];
          ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
        }
}

// A band whose start is short of memory stops the run before any pass of any band, and the
// call throws std::bad_alloc; without one, every pass is done and reported once, in order.
TEST(GridBands, ABandShortOfMemoryStopsEveryBandBeforeItsFirstPass) {
  for (unsigned threads : {1u, 2u, 3u, 7u}) {
    for (int failing = -1; failing < static_cast<int>(threads); ++failing) {
      SCOPED_TRACE(std::to_string(threads) + " threads, band " + std::to_string(failing) + " short of memory");
      std::atomic<int> passes_run{0}, finished{0};
      std::string reported;
      BandedProcess p;
      p.rows = 50, p.block_rows = 7, p.passes = 3, p.threads = threads;
      p.start_band = [&](const GridBand& b) {
        if (static_cast<int>(b.band) == failing) throw std::bad_alloc();
      };
      p.run_pass = [&](const GridBand&, uint32_t) { ++passes_run; };
      p.pass_done = [&](uint32_t pass) { reported += std::to_string(pass); };
      p.finish_band = [&](const GridBand&) { ++finished; };
      if (failing >= 0) {
        EXPECT_THROW(RunBandedProcess(p), std::bad_alloc);
        EXPECT_EQ(passes_run.load(), 0);
        EXPECT_EQ(finished.load(), 0);
        EXPECT_EQ(reported, "");
      } else {
        EXPECT_EQ(RunBandedProcess(p), threads);
        EXPECT_EQ(passes_run.load(), static_cast<int>(3 * threads));
        EXPECT_EQ(finished.load(), static_cast<int>(threads));
        EXPECT_EQ(reported, "012");
      }
    }
  }
}

}  // namespace
