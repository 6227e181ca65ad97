#include "grid_bands.h"

#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "thread_start.h"

namespace {

// The team of one run: the helpers are started first and wait until the team is known.
// short_of_memory has a mark per band whose start threw std::bad_alloc; abandoned says the
// team has no barrier, and the helpers return at once.
struct BandTeam {
  unsigned threads = 1;
  std::vector<uint8_t> short_of_memory;
  bool abandoned = false;
  std::optional<std::barrier<>> sync;
  std::mutex lock;
  std::condition_variable known;
  bool ready = false;
};

GridBand BandOf(const BandedProcess& p, unsigned t, unsigned threads) {
  const uint32_t blocks = CountBlocks(p);
  GridBand band;
  band.band = t, band.bands = threads;
  band.b0 = static_cast<uint32_t>(uint64_t{blocks} * t / threads);
  band.b1 = static_cast<uint32_t>(uint64_t{blocks} * (t + 1) / threads);
  band.y0 = band.b0 * p.block_rows;
  band.y1 = static_cast<uint32_t>(std::min<uint64_t>(p.rows, uint64_t{band.b1} * p.block_rows));
  return band;
}

// Thread t's band from its start to its end. A band short of memory waits for the others'
// starts, and then every band sees the mark and stops.
void RunBand(const BandedProcess& p, BandTeam& team, unsigned t) {
  const GridBand band = BandOf(p, t, team.threads);
  try {
    p.start_band(band);
  } catch (const std::bad_alloc&) {
    team.short_of_memory[t] = 1;
  }
  team.sync->arrive_and_wait();
  const auto marks = team.short_of_memory.begin();
  if (std::find(marks, marks + team.threads, 1) != marks + team.threads) return;
  for (uint32_t pass = 0; pass < p.passes; ++pass) {
    p.run_pass(band, pass);
    team.sync->arrive_and_wait();
    if (t == 0 && p.pass_done) p.pass_done(pass);
  }
  if (p.finish_band) p.finish_band(band);
}

}  // namespace

uint32_t CountBlocks(const BandedProcess& p) { return (p.rows + p.block_rows - 1) / p.block_rows; }

unsigned MostBands(const BandedProcess& p) { return std::max(1u, std::min<unsigned>(p.threads, CountBlocks(p))); }

unsigned RunBandedProcess(const BandedProcess& p) {
  const unsigned wanted = MostBands(p);
  BandTeam team;
  team.short_of_memory.assign(wanted, 0);
  auto helper = [&](unsigned t) {
    {
      std::unique_lock<std::mutex> hold(team.lock);
      team.known.wait(hold, [&] { return team.ready; });
    }
    if (!team.abandoned) RunBand(p, team, t);
  };
  std::vector<std::thread> helpers;
  team.threads = StartHelperThreads(helpers, wanted - 1, helper) + 1;
  try {
    team.sync.emplace(team.threads);
  } catch (const std::bad_alloc&) {
    team.abandoned = true;
  }
  {
    std::lock_guard<std::mutex> hold(team.lock);
    team.ready = true;
  }
  team.known.notify_all();
  if (!team.abandoned) RunBand(p, team, 0);
  for (auto& th : helpers) th.join();
  const auto marks = team.short_of_memory;
  if (team.abandoned || std::find(marks.begin(), marks.end(), 1) != marks.end()) throw std::bad_alloc();
  return team.threads;
}

double SumInOrder(const std::vector<double>& blocks) {
  double total = 0;
  for (double b : blocks) total += b;
  return total;
}

void MakeBandEdges(BandEdges& edges, unsigned bands, uint32_t halo, size_t row_floats) {
  edges.halo = halo, edges.row_floats = row_floats;
  // Read only from the second pass on, after the first has written them.
  for (auto& buffer : edges.rows) buffer.reset(new float[size_t{bands} * 2 * halo * row_floats]);
}

namespace {

// Slot k of band b's edges in buffer: its first halo rows, then its last halo rows.
float* EdgeRow(const BandEdges& edges, uint32_t pass, unsigned b, uint32_t slot) {
  return edges.rows[pass & 1].get() + (size_t{b} * 2 * edges.halo + slot) * edges.row_floats;
}

}  // namespace

void LeaveBandEdges(BandEdges& edges, uint32_t pass, const GridBand& band,
                    const std::function<const float*(uint32_t y)>& row_at) {
  const uint32_t halo = edges.halo;
  for (uint32_t y = band.y0; y < std::min(band.y1, band.y0 + halo); ++y)
    std::copy_n(row_at(y), edges.row_floats, EdgeRow(edges, pass, band.band, y - band.y0));
  for (uint32_t y = std::max(band.y0, band.y1 - std::min(band.y1, halo)); y < band.y1; ++y)
    std::copy_n(row_at(y), edges.row_floats, EdgeRow(edges, pass, band.band, halo + (y + halo - band.y1)));
}

void TakeBandEdges(const BandEdges& edges, uint32_t pass, const GridBand& band, uint32_t rows,
                   const std::function<float*(uint32_t y)>& row_at) {
  const uint32_t halo = edges.halo;
  const uint32_t first = band.y0 > halo ? band.y0 - halo : 0;
  const uint32_t last = std::min(rows, band.y1 + halo);
  // The halo rows come from the next band alone (each band but the last has a block of
  // at least halo rows).
  for (uint32_t y = first; y < band.y0; ++y)
    std::copy_n(EdgeRow(edges, pass - 1, band.band - 1, halo + (y + halo - band.y0)), edges.row_floats, row_at(y));
  for (uint32_t y = band.y1; y < last; ++y)
    std::copy_n(EdgeRow(edges, pass - 1, band.band + 1, y - band.y1), edges.row_floats, row_at(y));
}

namespace {

// Step j of a fused pass: its rows and the next it computes.
struct FusedLevel {
  FusedRows rows;
  uint32_t next = 0;
};

// The oldest row of the step before that a step has still to read: `trail` before the one
// it computes next, or `reach` before its first when it has not begun.
uint32_t OldestRead(const FusedStencil& s, const FusedLevel& l) {
  if (l.next != l.rows.from) return l.next > s.trail ? l.next - s.trail : 0;
  return l.rows.from > s.reach ? l.rows.from - s.reach : 0;
}

// A step computes its next row once the step before has computed the rows that reads, and
// only if its ring still holds what the step after it has to read: in a short last band
// the first step ends before the last has begun, and the step before the last would
// otherwise run on to the band's end over rows the last has not read.
bool MayAdvance(const FusedStencil& s, const FusedLevel* level, uint32_t levels, uint32_t rows, uint32_t j) {
  const FusedLevel& l = level[j];
  if (l.next >= l.rows.to) return false;
  if (j > 0 && level[j - 1].next < std::min(l.next + s.reach + 1, rows)) return false;
  if (j + 1 == levels) return true;
  const FusedLevel& after = level[j + 1];
  return after.next >= after.rows.to || l.next < OldestRead(s, after) + s.ring_rows;
}

}  // namespace

void RunFusedSteps(const FusedStencil& s, uint32_t rows, uint32_t y0, uint32_t y1, uint32_t levels,
                   const std::function<void(uint32_t level, uint32_t y, const FusedRows& rows)>& row) {
  FusedLevel level[MostFusedSteps];
  levels = std::min(levels, MostFusedSteps);
  for (uint32_t j = 0; j < levels; ++j) {
    const uint32_t extra = s.reach * (levels - 1 - j);
    level[j].rows.from = y0 > extra ? y0 - extra : 0;
    level[j].rows.to = std::min(rows, y1 + extra);
    level[j].next = level[j].rows.from;
  }
  auto advance = [&](uint32_t j) {
    FusedLevel& l = level[j];
    row(j, l.next, l.rows);
    ++l.next;
  };
  while (level[levels - 1].next < level[levels - 1].rows.to) {
    if (MayAdvance(s, level, levels, rows, 0)) advance(0);
    for (uint32_t j = 1; j < levels; ++j)
      while (MayAdvance(s, level, levels, rows, j)) advance(j);
  }
}
