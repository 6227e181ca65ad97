// The band scheduler: runs a per-row grid process (a kernel) over fixed bands of rows, one
// thread per band, pass after pass with a barrier between passes. The erosion's pipe model
// and thermal weathering (terrain/erosion.cpp) and the river erosion's hillslope sub-steps
// (terrain/rivers.cpp, terrain/hillslope_rows.h) run on it.
//
// What it guarantees: the grid's rows fall into fixed blocks of block_rows rows, and each
// band owns a run of whole blocks; which thread runs a band, and how many bands there are,
// changes nothing in the result when the kernel keeps the rules below: so the same bits for
// any thread count. A pass of a band starts only after every band has finished the pass
// before (and its start), and sees all it wrote.
//
// How to write a kernel:
// - Pass p of a band reads only what the passes before p left (of any band's rows) and
//   writes only its own rows' results and its own arrays: double-buffer the grid (read
//   buffer p & 1, write the other) and the rows shared across bands (BandEdges).
// - Work the rows of another band (its halo rows) the same way it does, to the same bits.
// - Keep totals per fixed block, added to in a fixed order by the band that owns the block;
//   sum them over the blocks in order at the end (SumInOrder).
// - Allocate a band's own arrays in start_band, on its thread (the memory's first touch):
//   a std::bad_alloc there ends the run before any pass, on every band, and the call throws
//   it. The kernel's passes must not throw.
// Several steps fused into one pass (each row's state read and written once per pass): see
// RunFusedSteps, which orders the rows of the steps of one band's pass by the kernel's
// stencil.
//
// A helper thread that cannot start (common/thread_start.h) leaves its band's blocks to the
// others, down to the calling thread alone: fewer bands, the same result.
//
// Not for the work that follows the drainage order (the river erosion's priority flood,
// routing, area and implicit solve: terrain/flow_routing.h, terrain/rivers.cpp): it goes
// from point to point downstream or upstream, not row by row. A parallel helper for that
// belongs beside this one, driven by the order, not inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One band: blocks [b0, b1), rows [y0, y1) of the grid, run by thread `band` of the team.
struct GridBand {
  unsigned band = 0, bands = 1;
  uint32_t b0 = 0, b1 = 0;
  uint32_t y0 = 0, y1 = 0;
};

// The process: rows of the grid, rows per block, the passes, the threads wanted, and the
// kernel's parts. Each part but pass_done runs on the band's thread; pass_done(p) runs on
// one thread after pass p of every band, before pass p + 1 (for progress; it must not
// touch what the bands work on).
struct BandedProcess {
  uint32_t rows = 0, block_rows = 1;
  uint32_t passes = 0;
  unsigned threads = 1;
  std::function<void(const GridBand& band)> start_band;  // may throw std::bad_alloc
  std::function<void(const GridBand& band, uint32_t pass)> run_pass;
  std::function<void(uint32_t pass)> pass_done;           // may be empty
  std::function<void(const GridBand& band)> finish_band;  // after the last pass; may be empty
};

// Blocks of the grid's rows, and the most bands a process can have (one block each).
uint32_t CountBlocks(const BandedProcess& process);
unsigned MostBands(const BandedProcess& process);

// Runs the process; gives the bands that ran. Throws std::bad_alloc when a band's start
// threw it or the team could not be formed (then no pass has run).
unsigned RunBandedProcess(const BandedProcess& process);

// The sum of totals kept per block, over the blocks in order.
double SumInOrder(const std::vector<double>& blocks);

// Rows each band shares with its neighbours across passes: after pass p a band leaves
// copies of its first and its last `halo` rows (of row_floats floats each: the kernel's
// per-row state) in buffer p & 1; in pass p + 1 its neighbours read them from there.
struct BandEdges {
  uint32_t halo = 0;
  size_t row_floats = 0;
  std::unique_ptr<float[]> rows[2];
};

// Makes the edges for up to `bands` bands. Throws std::bad_alloc.
void MakeBandEdges(BandEdges& edges, unsigned bands, uint32_t halo, size_t row_floats);

// After pass `pass`: copies the band's first and last halo own rows from row_at(y) (a band
// with fewer own rows than halo keeps all of them in both).
void LeaveBandEdges(BandEdges& edges, uint32_t pass, const GridBand& band,
                    const std::function<const float*(uint32_t y)>& row_at);

// Before pass `pass` (1 or more): copies the neighbours' rows [y0 - halo, y0) and
// [y1, y1 + halo), clamped to the grid of `rows`, into row_at(y).
void TakeBandEdges(const BandEdges& edges, uint32_t pass, const GridBand& band, uint32_t rows,
                   const std::function<float*(uint32_t y)>& row_at);

// A kernel's stencil for steps fused into one pass: computing row y of a step reads rows
// y - reach to y + reach of the step before (also its first row); once a step has begun,
// it still reads `trail` rows before its next one. A step's results are kept for the step
// after it in a ring of ring_rows rows (a power of two, at least 2 reach + 2).
struct FusedStencil {
  uint32_t reach = 1, trail = 1;
  uint32_t ring_rows = 8;
};

// The most steps fused into one pass.
constexpr uint32_t MostFusedSteps = 8;

// The rows step j of a pass computes: [from, to).
struct FusedRows {
  uint32_t from = 0, to = 0;
};

// Runs `levels` (1 to MostFusedSteps) steps of a band's own rows [y0, y1) on a grid of
// `rows` in one pass: step j computes its rows [y0 - e, y1 + e), e = reach (levels - 1 - j),
// clamped to the grid, in order, by calling row(j, y, its rows); a step computes row y once
// the step before has computed rows to y + reach, and only while its ring still holds the
// rows the step after it has to read. The rows of each step come in order; which step runs
// next changes nothing when each row reads only what the stencil says.
void RunFusedSteps(const FusedStencil& stencil, uint32_t rows, uint32_t y0, uint32_t y1, uint32_t levels,
                   const std::function<void(uint32_t level, uint32_t y, const FusedRows& rows)>& row);
