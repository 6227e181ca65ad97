/*
 * Checks that pipe erosion run band by band gives the bits of ErodeGrid on the whole grid. Each
 * pass cuts out the input rows a band asks for, runs the band on that copy and writes its own rows
 * into a second state; the two states then change places until the steps are done. Bands start on
 * block boundaries because the lost and moved totals are kept per block. The copies are bordered
 * with NaN rows, so a band that reads beyond the rows it asked for is likely to show in the
 * comparison.
 */
#include "pipe_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "erosion_grids.h"

namespace {

// Rows of NaN either side of a band's input rows.
constexpr uint32_t Spoilt = 3;

struct Eroded {
  std::vector<float> heights, flow;
  ErosionReport report;
};

// Where each of up to `bands` bands starts: whole blocks, split as evenly as they go.
std::vector<uint32_t> BandStarts(uint32_t rows, unsigned bands) {
  const uint32_t blocks = CountPipeBlocks(0, rows);
  std::vector<uint32_t> starts;
  for (unsigned b = 0; b < bands; ++b) {
    // The product is taken in 64 bits so that it cannot wrap. Five blocks in three bands start at
    // blocks 0, 1 and 3; with more bands than blocks some starts repeat, and the check below drops
    // them, leaving fewer bands.
    const uint32_t y = static_cast<uint32_t>(uint64_t{blocks} * b / bands) * PipeBlockRows;
    if (starts.empty() || y > starts.back()) starts.push_back(y);
  }
  return starts;
}

// One pass of every band alone from the state before it, each band's own rows put back into
// the state after it, as a caller on other workers would.
void RunPassInBands(const PipeModel& m, const PipeGridState& before, PipeGridState& after, std::vector<float>& flow,
                    const std::vector<uint32_t>& starts, uint32_t step, uint32_t steps) {
  const size_t row = m.cols;
  for (size_t b = 0; b < starts.size(); ++b) {
    // The last band ends at the grid's last row, which need not be the end of a whole block.
    const uint32_t y0 = starts[b], y1 = b + 1 < starts.size() ? starts[b + 1] : m.rows;
    uint32_t first = 0, last = 0;
    FindPipeInputRows(m, y0, y1, steps, first, last);
    // Only the rows the band may read, copied apart between rows that spoil any result
    // that reads them.
    auto cut = [&](const std::vector<float>& v, size_t per_row) {
      std::vector<float> rows((last - first + 2 * Spoilt) * per_row, std::numeric_limits<float>::quiet_NaN());
      std::copy(v.begin() + first * per_row, v.begin() + last * per_row, rows.begin() + Spoilt * per_row);
      return rows;
    };
    const std::vector<float> h = cut(before.h, row), w = cut(before.w, row), s = cut(before.s, row);
    // q holds four values for each point, hence the factor of 4 in its row length and offsets.
    const std::vector<float> q = cut(before.q, 4 * row);
    // Bytes have no NaN, so the border rows of this mask are simply set to 1.
    std::vector<uint8_t> sea((last - first + 2 * Spoilt) * row, 1);
    std::copy(before.sea.begin() + first * row, before.sea.begin() + last * row, sea.begin() + Spoilt * row);
    const size_t at = Spoilt * row;
    // The pointers skip the border and stand at grid row first, which is passed along so that the
    // band can place its rows in the grid.
    const PipeStateRows in{first, last - first, h.data() + at, w.data() + at, s.data() + at, q.data() + 4 * at,
                           sea.data() + at};
    PipeBandOut out;
    out.h = after.h.data() + y0 * row, out.w = after.w.data() + y0 * row, out.s = after.s.data() + y0 * row;
    out.q = after.q.data() + y0 * 4 * row;
    out.flow = flow.data() + y0 * row;
    // y0 is a multiple of PipeBlockRows, so the division gives exactly the band's first block and
    // no two bands write the same total.
    out.lost = after.lost.data() + y0 / PipeBlockRows, out.moved = after.moved.data() + y0 / PipeBlockRows;
    PipeBandWork work;
    RunPipeRows(m, in, y0, y1, step, steps, out, work);
  }
}

Eroded ErodeInBands(HeightGrid grid, const ErosionSettings& s, unsigned bands, uint32_t pass_steps) {
  const PipeModel m = MakePipeModel(grid, s);
  PipeGridState state[2];
  StartPipeGrid(m, grid, state[0]);
  // The copy gives the second state its array sizes and its sea mask, which the bands read but do
  // not write.
  state[1] = state[0];
  Eroded run;
  run.flow.assign(grid.heights.size(), 0.0f);
  const std::vector<uint32_t> starts = BandStarts(grid.rows, bands);
  int a = 0;
  // The last pass takes what is left: 21 steps in passes of 2 end with a pass of 1. Flipping a
  // after each pass makes state[a] the newest state, also when the loop ends.
  for (uint32_t step = 0; step < s.steps; step += pass_steps, a ^= 1) {
    RunPassInBands(m, state[a], state[a ^ 1], run.flow, starts, step, std::min(pass_steps, s.steps - step));
    // The next pass writes into state[a], and a band's input rows carry no totals, so the sums so
    // far must already be in the state it writes to.
    state[a].lost = state[a ^ 1].lost, state[a].moved = state[a ^ 1].moved;  // the running totals go on
  }
  FinishPipeGrid(m, state[a], s.steps, grid, run.report);
  run.heights = std::move(grid.heights);
  return run;
}

// Comparing bytes tells -0 from 0 and lets equal NaN patterns match, neither of which == on floats
// would do.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(PipeRows, BandsRunAloneGiveTheWholeGridsBits) {
  struct Case {
    const char* name;
    uint32_t cols, rows;
    float sea_share;
    uint32_t steps;
    double step_x, step_y;
  } cases[] = {
      {"even side with a sea", 64, 64, 0.35f, 21, 1.0, 1.0},
      {"odd side without a sea", 45, 45, 0.0f, 13, 0.5, 0.5},
      {"odd side, unequal steps", 53, 53, 0.2f, 9, 0.75, 1.5},
      {"fewer rows than a block", 7, 7, 0.3f, 6, 1.0, 1.0},
      {"wide rectangle with a sea", 61, 19, 0.3f, 11, 1.0, 1.0},
      {"tall rectangle, unequal steps", 23, 70, 0.2f, 10, 0.75, 1.5},
  };
  for (const Case& c : cases) {
    float sea = 0;
    const std::vector<float> h = MakeRoughRectangle(c.cols, c.rows, 5, c.sea_share, sea);
    ErosionSettings s;
    s.steps = c.steps;
    s.talus = 0.6;
    HeightGrid whole = MakeTestGrid(h, c.cols, c.rows, c.step_x, c.step_y, c.sea_share > 0, sea);
    ErosionFlow flow;
    // ErodeGrid works in place: from here on whole holds the expected heights, so every banded run
    // below builds a fresh grid from h.
    const ErosionReport want = ErodeGrid(whole, s, &flow);
    for (unsigned bands : {1u, 2u, 3u, 7u})
      for (uint32_t pass_steps = 1; pass_steps <= PipePassSteps; ++pass_steps) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << bands << " bands, passes of " << pass_steps);
        const Eroded got = ErodeInBands(MakeTestGrid(h, c.cols, c.rows, c.step_x, c.step_y, c.sea_share > 0, sea), s,
                                        bands, pass_steps);
        EXPECT_TRUE(SameBits(got.heights, whole.heights));
        EXPECT_TRUE(SameBits(got.flow, flow.flow));
        EXPECT_EQ(Bits(got.report.terrain_before), Bits(want.terrain_before));
        EXPECT_EQ(Bits(got.report.terrain_after), Bits(want.terrain_after));
        EXPECT_EQ(Bits(got.report.lost_to_sea), Bits(want.lost_to_sea));
        EXPECT_EQ(Bits(got.report.moved), Bits(want.moved));
      }
  }
}

}  // namespace
