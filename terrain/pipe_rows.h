// The pipe model's passes (erosion.h) on a band of rows alone: the steps of one pass over
// the band's own rows from its input rows, with the bits ErodeGrid gives those rows, so that
// the passes can run elsewhere (a WebAssembly worker) and be put back, pass after pass, by
// a caller that keeps the whole grid's state between passes.
//
// The state between passes, per point: the height h, the water w, the sediment s and the
// four pipes' fluxes q (to -X, +X, -Y, +Y); the sea mask is fixed. A pass of k steps
// (1 to PipePassSteps, fused as ErodeGrid fuses them; the state after k steps is the same
// bits however they are cut into passes) reads the state after the pass before of the
// rows up to PipeInputHalo(k) = 2 k beyond the band: each fused step computes two rows
// more either side than the step after it, the first step's outermost row reads the
// pipes of the row beyond it, and those pipes the water surfaces one row further. No edge
// rows are exchanged: each pass reads them afresh from the whole grid's state, which the
// bands' own rows are put back into after it.
//
// Totals: what reached the sea and what was taken from the ground, per fixed block of
// PipeBlockRows rows, added to step by step in each block's rows in order; a band owns
// whole blocks and adds to their running totals (kept by the caller from 0 at the start),
// so the sums over the blocks in order are ErodeGrid's report for any split into bands.
//
// The grid is any cols x rows, as ErodeGrid takes it. The page's grids are always square
// (a landscape of its side x side points), so its entries (landexport/web_entry.cpp's view
// of the pipes, web_api.js's bands) give and cut by the one side, the model's cols.
#pragma once

#include <cstdint>
#include <vector>

#include "erosion.h"

// Rows per block of the totals, and the unit a band starts at.
constexpr uint32_t PipeBlockRows = 8;
// The most steps fused into one pass.
constexpr uint32_t PipePassSteps = 4;

// The model's settings as the kernels use them, all in float (a plain record: it can be
// copied as bytes to another module).
struct PipeModel {
  uint32_t cols = 0, rows = 0;
  float gain_x = 0, gain_y = 0;      // pipe gains along the rows and along the columns
  float dx = 0, dy = 0;              // grid steps
  float half_span_x = 0, half_span_y = 0;
  float talus_x = 0, talus_y = 0;    // height steps that stay, to a neighbour in X and in Y
  float rain = 0;                    // mean depth per step
  float erosion = 0, deposition = 0, keep_water = 0, capacity = 0, thermal = 0;
  float wet_min = 0;                 // least depth the speed is divided by
  float tilt_min = 0;                // least slope factor of the capacity
  float deep = 0;                    // depth above which more water carries no more
  float per_deep2 = 0;               // 1 / deep^2
  float dry = 0;                     // deepest water the ground under it still slides in
  float per_step = 0;                // 1 / the grid step
  bool has_sea = false;
  float sea = 0;
  float no_sea_room = 0;             // Huge without a sea: no limit to the erosion
  float floor = 0;                   // the lowest height a step leaves: the sea, or none
  uint32_t seed = 0;
};

// The model of a grid of any cols x rows (at least 2 each) with checked settings.
PipeModel MakePipeModel(const HeightGrid& grid, const ErosionSettings& settings);

// Rows a band's pass of `steps` steps reads beyond its own on either side.
uint32_t PipeInputHalo(uint32_t steps);

// The rows [first, last) the band [y0, y1) reads for a pass of `steps` steps: PipeInputHalo
// more on either side, clamped to the grid.
void FindPipeInputRows(const PipeModel& model, uint32_t y0, uint32_t y1, uint32_t steps, uint32_t& first,
                       uint32_t& last);

// Blocks of PipeBlockRows rows in the band [y0, y1) (the last may be shorter).
uint32_t CountPipeBlocks(uint32_t y0, uint32_t y1);

// The state of the rows [first, first + count): cols values per row of h, w, s and sea,
// and 4 cols of q (the row's fluxes to -X, then to +X, to -Y and to +Y), row by row.
struct PipeStateRows {
  uint32_t first = 0, count = 0;
  const float *h = nullptr, *w = nullptr, *s = nullptr, *q = nullptr;
  const uint8_t* sea = nullptr;
};

// Where a band's pass leaves its own rows [y0, y1) (laid out as in PipeStateRows), and its
// running totals: flow (the own rows' flow map, added to; may be null) and lost and moved
// (one per block of the band, added to). None may overlap the input.
struct PipeBandOut {
  float *h = nullptr, *w = nullptr, *s = nullptr, *q = nullptr;
  float* flow = nullptr;
  double *lost = nullptr, *moved = nullptr;
};

// A band's scratch, kept from pass to pass (sized by the pass).
struct PipeBandWork {
  std::vector<float> q, c, r, ring, lost, moved, flux;
  std::vector<double> row_lost, row_moved;
};

// The start of a run, on the whole grid: the heights, the sea, the first rain, no sediment
// and no flux. Each array gets cols x rows values (q 4 cols per row), the totals one per block of
// the grid's rows (0), before the heights' sum per block. Throws std::bad_alloc.
struct PipeGridState {
  std::vector<float> h, w, s, q;
  std::vector<uint8_t> sea;
  std::vector<double> lost, moved, before;
};
void StartPipeGrid(const PipeModel& model, const HeightGrid& grid, PipeGridState& state);

// Runs `steps` steps (1 to PipePassSteps) from step `step` (the steps done before) of the
// band [y0, y1): y0 a multiple of PipeBlockRows, y1 one too or the grid's rows; in holds
// at least the rows of FindPipeInputRows as the pass before left them. Throws
// std::bad_alloc when work does not fit.
void RunPipeRows(const PipeModel& model, const PipeStateRows& in, uint32_t y0, uint32_t y1, uint32_t step,
                 uint32_t steps, const PipeBandOut& out, PipeBandWork& work);

// After the last pass: the heights (the sediment still carried laid down where it is) into
// grid, and the report's sums as ErodeGrid gives them.
void FinishPipeGrid(const PipeModel& model, const PipeGridState& state, uint32_t steps, HeightGrid& grid,
                    ErosionReport& report);
