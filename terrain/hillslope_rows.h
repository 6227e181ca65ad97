// The river erosion's hillslope sub-steps on a band of rows: diffusion (Culling 1960),
// dh/dt = D (d2h/dx2 + d2h/dy2), explicit, and the talus rule of thermal weathering
// (Musgrave, Kolb and Mace 1989): on dry ground a step to any of the 8 neighbours steeper
// than the talus slope gives up a share of its excess to the lower side. terrain/rivers.cpp
// runs them over the whole grid; a band can run them anywhere else (another thread, a
// WebAssembly worker) from its rows alone and give the same bits.
//
// A sub-step is a Jacobi pass: each point's new height comes from the heights before the
// sub-step alone, from its 8 neighbours (one row up and one down). So k sub-steps of the rows
// [y0, y1) read the rows [y0 - k, y1 + k) of the heights before them (clamped to the grid),
// and each sub-step computes the rows one nearer the band than the one before, the same way a
// neighbouring band computes them: the band's rows come out with the same bits as when the
// whole grid runs the k sub-steps, whatever the bands and however many run at once.
//
// Only land points change (the sea and the open edges keep their heights); no point ends
// below the sea. What flows into a sea or edge point leaves the grid; it is added up per
// fixed block of HillslopeBlockRows rows and sub-step, each block's points in order, so
// that the sums over the blocks in order are the same for any split into bands.
// Only +, -, * and / in double: the same bits on any machine and in WebAssembly.
#pragma once

#include <cstdint>
#include <vector>

// Rows per block of the losses' sums (and the least unit a band starts at).
constexpr uint32_t HillslopeBlockRows = 16;

// The sub-steps' constants. Neighbour k is (NeighbourX[k], NeighbourY[k]) of flow_routing.h.
struct HillslopeModel {
  uint32_t cols = 0, rows = 0;  // the whole grid
  double creep[8] = {};         // per sub-step: D dt / substeps / distance^2 (0 on the diagonals)
  double rise[8] = {};          // the height step the talus keeps to neighbour k
  double slide = 0;             // share of the excess over the talus a side gives up per sub-step
  double cell = 1;              // a point's area, for the losses in units cubed
  bool has_sea = false;
  float sea_height = 0;
};

// Rows [first, first + count) of the grid: heights, the point kinds (FlowPoint of
// flow_routing.h) and the marks of the points under a hollow's water (1: wet; no talus to
// or from them). Each holds count * cols values, row by row.
struct HillslopeRows {
  uint32_t first = 0, count = 0;
  const float* heights = nullptr;
  const uint8_t* kind = nullptr;
  const uint8_t* wet = nullptr;
};

// What left the grid in one block of rows in one sub-step, in units cubed.
struct HillslopeLoss {
  double sea = 0, edges = 0;
};

// Rows a band needs beyond its own on either side for substeps sub-steps.
constexpr uint32_t HillslopeHaloRows(uint32_t substeps) { return substeps; }

// The rows [first, last) of the heights before the sub-steps that the band [y0, y1) reads
// for substeps of them: HillslopeHaloRows more on either side, clamped to the grid.
void FindHillslopeInputRows(const HillslopeModel& model, uint32_t y0, uint32_t y1, uint32_t substeps,
                            uint32_t& first, uint32_t& last);

// Blocks of HillslopeBlockRows rows in the band [y0, y1) (the last may be shorter).
uint32_t CountHillslopeBlocks(uint32_t y0, uint32_t y1);

// Runs substeps (at least 1) sub-steps of the band [y0, y1): y0 a multiple of
// HillslopeBlockRows, y1 one too or the grid's rows. in holds at least the rows of
// FindHillslopeInputRows (its kinds and wet marks hold for every sub-step); out receives the
// band's rows, (y1 - y0) * cols heights; losses[j * blocks + b] receives sub-step j's losses
// of the band's block b (blocks of CountHillslopeBlocks). work is the band's scratch, sized
// here (two copies of the input rows for more than one sub-step; none for one). out must not
// overlap in. Throws std::bad_alloc when work does not fit.
void DiffuseHillslopeRows(const HillslopeModel& model, const HillslopeRows& in, uint32_t y0, uint32_t y1,
                          uint32_t substeps, float* out, HillslopeLoss* losses, std::vector<float>& work);
