// Erosion of a height grid of any cols x rows (height_grid.h): thermal weathering (dry material steeper than the talus
// slope slides to its lower neighbours) and hydraulic erosion by the virtual-pipe
// shallow-water model (rain, outflow through pipes to the four neighbours, erosion and
// deposition by a sediment capacity from the speed, the slope and the depth, the sediment
// carried along the same pipes, evaporation). landexport's --erode-model pipes.
//
// The models and their sources:
// - Virtual pipes (O'Brien and Hodgins 1995, "Dynamic simulation of splashing fluids";
//   Mei, Decaudin and Hu 2007, "Fast hydraulic erosion simulation and visualization on
//   GPU"): the flux f to each neighbour grows by gain * (the difference of the water
//   surfaces) a step, f = max(0, f + g dt A dh / L), scaled down so that no point gives
//   more water than it holds; the depth changes by the net flux; the speed is the mean
//   flux over the mean depth.
// - Erosion and deposition by a capacity (Mei et al. 2007): C = Kc |v| max(sin a, 0.05)
//   min(d, 8 steps)^3 / (8 steps)^2; the ground gives Ks (C - s) where the load s is below
//   C, and takes Kd (s - C) above it; the load moves along the same fluxes.
// - Thermal weathering (Musgrave, Kolb and Mace 1989, "The synthesis and rendering of
//   eroded fractal terrains"): on dry ground a step to a neighbour above the talus height
//   gives up a share of its excess to the lower side.
//
// Units are the grid's own: heights and the grid steps in one unit (a scene's Z and its X
// and Y spacing), slopes as rise over run. One step is one pipe update; the water moves at
// most one cell per step.
//
// Exactness: the result (heights, maps, totals) depends only on the grid and the settings,
// never on the thread count, the machine or the compiler (WebAssembly included). The steps
// run a few at a time in one pass over fixed bands of rows (the band scheduler of
// terrain/grid_bands.h, this model a kernel of it) that reads only what the previous
// pass finished, with a barrier between passes (each band works the rows near its edges,
// and their pipes, itself, the same way as its neighbour does); totals are summed per fixed
// block of rows, step by step, and then over the blocks in order; the rain
// is a counter-based function of (seed, step, point), the point by its index y * cols + x;
// the arithmetic uses no maths function but sqrt and makes no NaN.
//
// X and Y: the model treats both alike but for the grid steps and the rain's pattern, so a
// grid's transpose (its steps swapped) weathers to the transpose of its heights, bit for
// bit, and under rain (other drops at each point) erodes alike but not to the same bits.
//
// The sea: with has_sea, the points at or below sea_height are the sea. They keep their
// height exactly; water and sediment that reach them leave the grid; no point is eroded
// below sea_height. The grid's outer edges let no water out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "height_grid.h"

struct ErosionSettings {
  uint32_t steps = 0;          // 0: DefaultErosionSteps(the longer side)
  double rain = -1;            // water depth added per step on average; below 0: 1/50 of the grid step
  double talus = 2.5;          // steepest slope that stays on dry ground (rise over run)
  double erosion_rate = 0.3;   // share of the missing load taken from the ground per step
  double deposition_rate = 0.1;  // share of the excess load laid down per step
  double evaporation = 0.01;   // share of the water that evaporates per step
  double capacity = 1.0;       // sediment carried per unit of speed, slope and depth cubed (see erosion.cpp)
  double thermal_rate = 0.5;   // share of the excess over the talus that slides per step
  uint32_t seed = 1;           // the rain's pattern
  unsigned threads = 1;        // threads to use (at least 1)
};

// What the run did: its size, and the sums that state the mass balance (volumes in the
// grid's units cubed): terrain_before == terrain_after + lost_to_sea (the sediment still
// carried at the end is laid down where it is).
struct ErosionReport {
  uint32_t steps = 0;
  uint32_t bands = 0;            // bands of rows worked on side by side (one per thread used)
  double terrain_before = 0, terrain_after = 0;
  double lost_to_sea = 0;        // sediment and slid material that reached the sea
  double moved = 0;              // material taken from the ground (eroded plus slid)
};

// Per point over the run: the water that flowed through it, as the depth of its net flux
// (the mean of what entered and left on each axis; water sloshing to and fro counts
// little) summed over the steps.
struct ErosionFlow {
  std::vector<float> flow;
};

// The default number of steps for a grid whose longer side has side points: water
// crosses about the same share of the landscape at every size.
uint32_t DefaultErosionSteps(uint32_t side);

// Checks the settings; gives false with why ("the talus slope must be 0 or more") when one
// is negative or not a number.
bool CheckErosionSettings(const ErosionSettings& settings, std::string& why);

// Erodes the grid's heights in place with checked settings: any cols x rows, in the steps
// of its own spacing (step_x along a row, step_y from row to row) and with its sea; a grid
// of fewer than two columns or two rows is left as it is (no steps). Its lowest and highest
// heights are left as they were. flow, when given, receives the flow
// map. progress, when given, is called once for every step, in order, with the steps done,
// from one of the threads (the steps of a pass, up to four, are reported together at its
// end). A helper thread that cannot start leaves its share to those that did (the report's
// bands say how many worked), with the same result. Throws std::bad_alloc when the
// working arrays do not fit.
// look, when given, is called at the end of every pass, just before progress is told the
// pass's last step, from the same thread, with the grid's heights as they stand (cols x rows, the
// sediment still carried laid down where it is, as at the end): a copy made for it, valid
// during the call. Without look no copy is made; with it the result is the same.
ErosionReport ErodeGrid(HeightGrid& grid, const ErosionSettings& settings, ErosionFlow* flow = nullptr,
                        const std::function<void(uint32_t done)>& progress = {},
                        const std::function<void(const float* heights)>& look = {});
