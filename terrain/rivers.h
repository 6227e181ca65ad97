// Erosion by rivers at the scale of a landscape: water routed over the whole grid to the
// sea and the grid's edges (terrain/flow_routing.h), valleys cut by stream power, sediment
// carried and laid down over a transport length, lakes kept in the deep hollows and filled
// by what reaches them, hillslopes rounded by diffusion, screes at the talus slope.
//
// Each step of dt model years:
// 1. Routing: the priority flood gives every point its water level and a downstream-first
//    order; the drainage area A follows by the multiple-flow-direction rule.
// 2. Incision by stream power (Howard 1994; Whipple and Tucker 1999):
//        dh/dt = -K A^m S^n,  m = 1/2, n = 1,
//    with S the slope to each receiver, weighted by its share of the water. It is solved
//    implicitly, point by point in the downstream-first order (Braun and Willett 2013, "A
//    very efficient O(n), implicit and parallel method to solve the stream power equation",
//    Geomorphology 180-181), where each receiver's new height is already known:
//        h' = (h + c sum_j w_j b_j / L_j) / (1 + c sum_j w_j / L_j),  c = dt K sqrt(A),
//    b_j the receiver's new height or, under a lake, the lake's level: stable at any dt.
//    Points under a lake or a filled hollow are not cut.
// 3. Deposition over a transport length (Davy and Lague 2009; Yuan et al. 2019, "A new
//    efficient method to solve the stream power law model taking into account sediment
//    deposition", JGR Earth Surface 124): upstream first, the sediment Qs that leaves a
//    point is what came in plus what was cut there, less the share laid down,
//        D = G Qs / A,  so  Qs_out = (Qs_in + E a) / (1 + G a / A),
//    with a the cell's area; never so much that the point rises above the lowest point
//    that sent it sediment. A point under a lake keeps all that reaches it up to the lake's
//    level and passes on the rest: lakes fill, then spill on. What reaches the sea or an
//    open edge leaves the grid.
// 4. Hillslope diffusion (Culling 1960): dh/dt = D (d2h/dx2 + d2h/dy2), explicit, in as
//    many sub-steps as keep it stable; and the talus rule of thermal weathering (Musgrave,
//    Kolb and Mace 1989, "The synthesis and rendering of eroded fractal terrains"): on dry
//    ground, a step to any of the 8 neighbours steeper than the talus slope gives up a
//    share of its excess to the lower side.
// After the last step the water is routed once more: a closed hollow of at least 9 points
// whose water is deeper than 0.1 % of the relief is a lake at its spill level; smaller
// hollows are filled to their spill level.
//
// Units are the grid's own (heights and spacing in one unit), times in model years. With
// m = 1/2 a knickpoint at the mouth of a river draining the whole map moves up it at about
// K times the map's width a year, so the time to cross the map, 1 / K, is the same for
// every size and resolution of the same box: the defaults are set from K, the map's width
// and its relief, so one box at any grid side comes out alike.
//
// Exactness: the routing, incision and deposition are sequential passes in the flood's
// order; the diffusion and talus are Jacobi passes over fixed blocks of rows (each point's
// new height from the old array alone; terrain/hillslope_rows.h, which a band of rows with
// its halo rows also runs on its own) with totals summed per block and then in order. Only
// +, -, *, / and sqrt: the same bits on any thread count, machine and in WebAssembly.
// The sea (the points at or below sea_height) and the open edges keep their heights.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow_routing.h"
#include "height_grid.h"
#include "hillslope_rows.h"

struct RiverSettings {
  uint32_t steps = 0;       // implicit steps; 0: DefaultRiverSteps
  double incision = 1e-5;   // K, per year (with the area in units squared)
  double years = 0;         // model years in all; 0: DefaultRiverTime / K
  double diffusion = -1;    // D in units squared a year; below 0: DefaultRiverDiffusion
  double sediment = 0.25;   // G, deposition over the transport length (0: all carried away)
  double talus = 2.5;       // steepest slope that stays on dry ground (rise over run)
  double thermal_rate = 0.5;  // share of the excess over the talus that slides per sub-step
  bool open_edges = true;   // water and sediment leave at the grid's outer points
};

constexpr uint32_t DefaultRiverSteps = 12;
// The default time in units of 1 / K: a knickpoint at the mouth of the main river climbs
// about this share of the map's width.
constexpr double DefaultRiverTime = 0.6;

// The default diffusion for a grid of the given width over years: the hillslopes round off
// over about a four-hundredth of the map's width.
double DefaultRiverDiffusion(double width, double years);

// A lake after the run.
struct Lake {
  float level = 0;          // the water's surface
  double area = 0;          // units squared
  double volume = 0;        // units cubed
  uint32_t points = 0;
  float depth = 0;          // deepest water
};

struct RiverReport {
  uint32_t steps = 0;
  uint32_t diffusion_substeps = 0;  // per step
  double years = 0, diffusion = 0;
  double terrain_before = 0, terrain_after = 0;  // units cubed
  double lost_to_sea = 0, lost_at_edges = 0;     // sediment and diffused material that left
  double filled = 0;        // small hollows filled at the end
  double moved = 0;         // material cut by the rivers
};

// What the run leaves beside the heights (per point, row by row like the grid).
struct RiverMaps {
  std::vector<double> area;        // drainage area, units squared
  std::vector<float> lake_depth;   // water over a lake's bed, 0 elsewhere
  std::vector<uint32_t> lake;      // 0, or 1 + the lake's index in lakes
  std::vector<Lake> lakes;         // in order of their lowest point
  FlowRouting routing;             // the last routing (levels with the lakes)
};

// Checks the settings: false with why ("the talus slope must be 0 or more").
bool CheckRiverSettings(const RiverSettings& settings, std::string& why);

// Diffusion sub-steps a step needs on this grid; more than MaxDiffusionSubsteps is refused.
constexpr uint32_t MaxDiffusionSubsteps = 1000;
uint32_t CountDiffusionSubsteps(const HeightGrid& grid, const RiverSettings& settings);

// Erodes the grid's heights in place (any rectangle, in the steps of its spacing and with
// its sea) with checked settings whose diffusion sub-steps are within the
// limit. maps, when given, is filled. progress, when given, is called after every step with
// the steps done. Throws std::bad_alloc when the arrays do not fit.
RiverReport ErodeRivers(HeightGrid& grid, const RiverSettings& settings, RiverMaps* maps = nullptr,
                        const std::function<void(uint32_t done)>& progress = {});

// The same erosion step by step, for a caller that runs the hillslopes' sub-steps in bands
// of rows elsewhere (the page's workers). Either way gives ErodeRivers's bits:
//   RiverRunPtr run = BeginRivers(grid, settings);
//   for each of RiverStepsOf(*run) steps:
//     RunRiverDrainage(*run);          // route, cut, lay down, lower the open edges
//     DiffuseRiverHillslopes(*run);    // or, by ViewHillslopes, chunk after chunk of
//                                      // sub-steps: every band's rows run by
//                                      // DiffuseHillslopeRows (hillslope_rows.h) from the
//                                      // heights before the chunk, put back, and the
//                                      // chunk's losses added by AddHillslopeLosses
//   RiverReport report = FinishRivers(*run, maps);
// grid's heights must outlive the run; they are eroded in place. Each call throws
// std::bad_alloc when its arrays do not fit.
struct RiverRun;
struct RiverRunDeleter {
  void operator()(RiverRun* run) const;
};
using RiverRunPtr = std::unique_ptr<RiverRun, RiverRunDeleter>;

RiverRunPtr BeginRivers(HeightGrid& grid, const RiverSettings& settings);
uint32_t RiverStepsOf(const RiverRun& run);
void RunRiverDrainage(RiverRun& run);
void DiffuseRiverHillslopes(RiverRun& run);
RiverReport FinishRivers(RiverRun& run, RiverMaps* maps);

// What the hillslopes' sub-steps of the step under way read, valid until the next call on
// the run: their constants, the grid's heights (which the bands' rows go back into), a
// second grid the caller may use meanwhile (a band's rows before they go back), each
// point's kind and wet mark, and the sub-steps a step takes.
struct HillslopeView {
  HillslopeModel model;
  float* heights = nullptr;
  float* spare = nullptr;
  const uint8_t* kind = nullptr;
  const uint8_t* wet = nullptr;
  uint32_t substeps = 0;
};
HillslopeView ViewHillslopes(RiverRun& run);

// Adds the losses of substeps sub-steps over the whole grid to the run's report: losses
// holds substeps x CountHillslopeBlocks(0, rows), sub-step by sub-step, the blocks in order.
void AddHillslopeLosses(RiverRun& run, const HillslopeLoss* losses, uint32_t substeps);
