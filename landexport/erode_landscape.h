// landexport's --erode: its settings (read by option_table.h), the erosion of the landscape's grid before any output
// is written (by rivers, by the pipe model, or both), the materials chosen again on the
// eroded heights with its lakes and rivers as water, and the erosion maps (flow, wear,
// deposit, and with the rivers lakes and drainage) as 16-bit grey PNGs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "erosion.h"
#include "landscape.h"
#include "rivers.h"
#include "output_file.h"
#include "surface_layers.h"

// Which erosion runs: rivers (landscape-scale, by drainage area), the pipe model (local
// water, rain by rain), or the rivers and then a short finishing pass of the pipes.
enum class ErodeModel { Rivers, Pipes, Both };

struct ErodeOptions {
  bool erode = false;
  bool verbose = false;
  ErodeModel model = ErodeModel::Rivers;
  ErosionSettings settings;  // the pipes'
  RiverSettings rivers;
  std::string maps_prefix;   // --erosion-maps: empty for none
  std::string rivers_path;   // --rivers: the river network's GeoJSON, empty for none
  double river_area = -1;    // --river-area in units squared; below 0: DefaultRiverAreaShare of the map
  std::vector<std::string> given;  // the erosion options on the command line, as named there
};

// A river starts where the drainage area reaches this share of the map's area.
constexpr double DefaultRiverAreaShare = 0.002;

// The maps' files for a prefix: PREFIX_flow.png, PREFIX_wear.png, PREFIX_deposit.png, and
// when the rivers run PREFIX_lakes.png and PREFIX_drainage.png.
std::vector<std::string> ErosionMapPaths(const std::string& prefix, ErodeModel model);

// The maps of a run, one value per grid point in scene units: the water depth that flowed
// out of each point over the run, the depth eroded (how much lower the point ends than it
// began) and the depth deposited (how much higher). All zero on the sea.
// With the rivers also: the lakes' water depth, the drainage area (units squared), and
// the run's routing and lakes for the river network.
struct ErosionMaps {
  std::vector<float> flow, wear, deposit, lakes, drainage;
  RiverMaps rivers;          // empty unless the rivers ran
  uint32_t side = 0;         // the grid the rivers ran on, and where it lies
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
};

// Erodes land's grid (land.grid_size must be set; height_grid.h gives it and takes it back):
// heights, height range and, when the input has materials, the face materials by landgen's
// rule (surface_layers.h, with the grid's snow and sea as they were) on the new heights.
// Fills maps when given. Reports on standard error with options.verbose. Throws
// std::bad_alloc when the arrays do not fit.
// watch, when given, is told after every step the steps done, their total and, where the
// step ends a whole grid (every step of the rivers, the last step of each pass of the
// pipes), the grid's heights as they stand then (n x n, row 0 south; valid during the
// call), else nullptr. Without watch nothing is copied for it; the result is the same. (The
// rivers' end fills the small hollows that are no lakes after their last step: there the
// result may differ from the last grid shown.)
using ErosionWatch = std::function<void(uint32_t done, uint32_t total, const float* heights)>;
void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps,
                    const ErosionWatch& watch = {});

// The same erosion step by step, for the page's worker, which runs the rivers' hillslopes
// in bands of rows on workers of its own (rivers.h); the bits of ErodeLandscape:
//   LandscapeErosionPtr e = BeginErosion(land, options, maps != nullptr);
//   if (RiverRun* run = RiversOf(*e)) for each of RiverStepsOf(*run) steps: the drainage
//     and the hillslopes of the step (rivers.h);
//   FinishErosion(*e, land, options, maps, watch);  // the pipes, when they run, and what
//                                                   // follows (watch as ErodeLandscape's)
// ErosionStepsOf gives the steps the progress counts (the rivers' and the pipes'). land
// is not changed before FinishErosion, nor read after BeginErosion.
struct LandscapeErosion;
struct LandscapeErosionDeleter {
  void operator()(LandscapeErosion* erosion) const;
};
using LandscapeErosionPtr = std::unique_ptr<LandscapeErosion, LandscapeErosionDeleter>;
LandscapeErosionPtr BeginErosion(const Landscape& land, const ErodeOptions& options, bool with_maps);
RiverRun* RiversOf(LandscapeErosion& erosion);
uint32_t ErosionStepsOf(const LandscapeErosion& erosion);
// The heights being eroded (the grid's, row 0 south), valid until FinishErosion.
const float* ErodingHeightsOf(const LandscapeErosion& erosion);
// The rule the eroded grid's materials are chosen by at the end (that of the grid as it was).
const LayerRule& MaterialRuleOf(const LandscapeErosion& erosion);
void FinishErosion(LandscapeErosion& erosion, Landscape& land, const ErodeOptions& options, ErosionMaps* maps,
                   const ErosionWatch& watch = {});

// The pipes run by the page's script, pass by pass on workers of its own (pipe_rows.h), with
// ErodeGrid's bits: after the rivers' steps, EndRiversForPipes ends the rivers (when they
// ran; the rest of FinishErosion's first part) and gives the grid the pipes erode
// (nullptr when they do not run), for PipeStepsOf(e) steps of o.settings; once the script
// has eroded it, KeepPipesRun(e, options, maps, its report, its flow map) keeps what
// ErodeGrid would have given, and FinishErosion ends the rest as usual.
HeightGrid* EndRiversForPipes(LandscapeErosion& erosion, Landscape& land, const ErodeOptions& options,
                              ErosionMaps* maps);
uint32_t PipeStepsOf(const LandscapeErosion& erosion);
void KeepPipesRun(LandscapeErosion& erosion, const ErodeOptions& options, ErosionMaps* maps,
                  const ErosionReport& report, std::vector<float>& flow);

// The diffusion sub-steps each step of the rivers takes on land's grid (1 for the pipes):
// more than MaxDiffusionSubsteps is refused before the erosion starts.
uint32_t CountRiverSubsteps(const Landscape& land, const ErodeOptions& options);

// Writes map (side x side values, row 0 = grid row 0) as a 16-bit grey PNG whose tEXt
// Scale says what 65535 stands for: the map's largest value (0 for an all-zero map).
bool WriteErosionMap(const std::vector<float>& map, uint32_t side, OutputFile& out);

// Writes the drainage area map on a log scale: a pixel v stands for the area
// cell * (Scale / cell)^(v / 65535), 0 for one cell's area, 65535 for the largest (tEXt
// Scale, in units squared), cell being one grid cell's area.
bool WriteDrainageMap(const std::vector<float>& area, uint32_t side, double cell, OutputFile& out);
