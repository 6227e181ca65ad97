#include "erode_landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "exact_log.h"
#include "height_maps.h"
#include "parallel.h"
#include "step_progress.h"

std::vector<std::string> ErosionMapPaths(const std::string& prefix, ErodeModel model) {
  std::vector<std::string> paths = {prefix + "_flow.png", prefix + "_wear.png", prefix + "_deposit.png"};
  if (model != ErodeModel::Pipes) paths.insert(paths.end(), {prefix + "_lakes.png", prefix + "_drainage.png"});
  return paths;
}

namespace {

// Marks the lakes and the rivers (where the drainage area reaches the river area) as
// water, and keeps the lakes' levels and areas.
void MarkWater(Landscape& land, const RiverMaps& r, double river_area) {
  const size_t points = r.area.size();
  land.water.assign(points, 0);
  for (size_t i = 0; i < points; ++i)
    land.water[i] = r.lake[i] != 0 ? LakeWater : r.area[i] >= river_area ? RiverWater : DryPoint;
  land.lakes.clear();
  for (const Lake& lake : r.lakes) land.lakes.push_back({lake.level, lake.area});
}

double RiverArea(const ErodeOptions& o, const HeightGrid& g) {
  if (o.river_area > 0) return o.river_area;
  const double side = std::max(1u, g.cols - 1);
  return DefaultRiverAreaShare * side * g.step_x * side * g.step_y;
}

void ReportRivers(const RiverReport& r, size_t lakes) {
  StopProgress();
  std::fprintf(stderr,
               "landexport: erosion by rivers: %u steps over %.9g years, diffusion %.9g units^2 a year in %u "
               "sub-steps a step; %.9g cut, %.9g to the sea, %.9g out at the edges, %.9g filled into small "
               "hollows; terrain %.9g before, %.9g after; %zu lakes\n",
               r.steps, r.years, r.diffusion, r.diffusion_substeps, r.moved, r.lost_to_sea, r.lost_at_edges,
               r.filled, r.terrain_before, r.terrain_after, lakes);
  StartProgress("landexport");
}

void ReportPipes(const ErosionReport& report) {
  StopProgress();
  std::fprintf(stderr,
               "landexport: erosion: %u steps in %u bands of rows; %.9g moved, %.9g to the sea; "
               "terrain %.9g before, %.9g after\n",
               report.steps, report.bands, report.moved, report.lost_to_sea, report.terrain_before,
               report.terrain_after);
  StartProgress("landexport");
}

// What follows the rivers: their water marked, their report, their maps.
void KeepRivers(const RiverReport& report, RiverMaps& rivers, const HeightGrid& g, Landscape& land,
                const ErodeOptions& o, ErosionMaps* maps) {
  MarkWater(land, rivers, RiverArea(o, g));
  if (o.verbose) ReportRivers(report, rivers.lakes.size());
  if (!maps) return;
  maps->drainage.assign(rivers.area.begin(), rivers.area.end());
  maps->flow = maps->drainage;
  maps->lakes = rivers.lake_depth;
  maps->side = g.cols, maps->dx = g.step_x, maps->dy = g.step_y;
  maps->x0 = g.column_x[0], maps->y0 = g.row_y[0];
  maps->rivers = std::move(rivers);
}

void RunPipes(HeightGrid& grid, const ErodeOptions& o, uint32_t steps, ErosionMaps* maps,
              const std::function<void(uint32_t)>& progress, const std::function<void(const float*)>& look) {
  ErosionSettings settings = o.settings;
  settings.steps = steps;
  ErosionFlow flow;
  const ErosionReport report = ErodeGrid(grid, settings, maps ? &flow : nullptr, progress, look);
  if (maps) maps->flow = std::move(flow.flow);
  if (o.verbose) ReportPipes(report);
}

}  // namespace

uint32_t CountRiverSubsteps(const Landscape& land, const ErodeOptions& o) {
  if (o.model == ErodeModel::Pipes || land.grid_size < 2) return 1;
  return CountDiffusionSubsteps(MakeHeightGrid(land), o.rivers);
}

struct LandscapeErosion {
  HeightGrid g;
  std::vector<float> before;  // the heights before, for the maps
  LayerRule rule;             // the materials' rule of the grid as it was
  bool rivers = false, pipes = false;
  bool rivers_ended = false, pipes_ran = false;  // by EndRiversForPipes and KeepPipesRun
  uint32_t river_steps = 0, pipe_steps = 0;
  RiverRunPtr river_run;
};

void LandscapeErosionDeleter::operator()(LandscapeErosion* erosion) const { delete erosion; }

LandscapeErosionPtr BeginErosion(const Landscape& land, const ErodeOptions& options, bool with_maps) {
  LandscapeErosionPtr owned(new LandscapeErosion);
  LandscapeErosion& e = *owned;
  HeightGrid& g = e.g;
  g = MakeHeightGrid(land);
  if (with_maps) e.before = g.heights;
  // The materials are chosen again by the rule of the grid as it was.
  e.rule = land.has_materials ? MakeLandRule(land, g) : LayerRule();
  e.rivers = options.model != ErodeModel::Pipes, e.pipes = options.model != ErodeModel::Rivers;
  e.river_steps = e.rivers ? (options.rivers.steps > 0 ? options.rivers.steps : DefaultRiverSteps) : 0;
  e.pipe_steps = !e.pipes                            ? 0
                 : options.model == ErodeModel::Both ? std::max(1u, DefaultErosionSteps(g.cols) / 4)
                 : options.settings.steps > 0        ? options.settings.steps
                                                     : DefaultErosionSteps(g.cols);
  SetProgressStep("eroding", e.river_steps + e.pipe_steps);
  if (e.rivers) e.river_run = BeginRivers(g, options.rivers);
  return owned;
}

RiverRun* RiversOf(LandscapeErosion& erosion) { return erosion.river_run.get(); }

uint32_t ErosionStepsOf(const LandscapeErosion& erosion) { return erosion.river_steps + erosion.pipe_steps; }

const float* ErodingHeightsOf(const LandscapeErosion& erosion) { return erosion.g.heights.data(); }

const LayerRule& MaterialRuleOf(const LandscapeErosion& erosion) { return erosion.rule; }

namespace {

void EndRivers(LandscapeErosion& e, Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  RiverMaps rivers;
  const RiverReport report = FinishRivers(*e.river_run, &rivers);
  e.river_run.reset();
  KeepRivers(report, rivers, e.g, land, options, maps);
  e.rivers_ended = true;
}

}  // namespace

HeightGrid* EndRiversForPipes(LandscapeErosion& e, Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  if (!e.pipes || e.pipes_ran) return nullptr;
  if (e.rivers && !e.rivers_ended) EndRivers(e, land, options, maps);
  return &e.g;
}

uint32_t PipeStepsOf(const LandscapeErosion& erosion) { return erosion.pipe_steps; }

void KeepPipesRun(LandscapeErosion& e, const ErodeOptions& options, ErosionMaps* maps, const ErosionReport& report,
                  std::vector<float>& flow) {
  if (maps) maps->flow = std::move(flow);
  if (options.verbose) ReportPipes(report);
  e.pipes_ran = true;
}

void FinishErosion(LandscapeErosion& e, Landscape& land, const ErodeOptions& options, ErosionMaps* maps,
                   const ErosionWatch& watch) {
  HeightGrid& g = e.g;
  const size_t points = g.heights.size();
  if (e.rivers && !e.rivers_ended) EndRivers(e, land, options, maps);
  // The pipes give their heights at the end of each pass, for its last step.
  const uint32_t total = ErosionStepsOf(e);
  uint32_t shown = 0;
  const float* seen = nullptr;
  auto progress = [&](uint32_t done) {
    AddProgress(done - shown);
    shown = done;
    if (!watch) return;
    watch(e.river_steps + done, total, seen);
    seen = nullptr;
  };
  std::function<void(const float*)> look;
  if (watch) look = [&](const float* heights) { seen = heights; };
  if (e.pipes && !e.pipes_ran) RunPipes(g, options, e.pipe_steps, maps, progress, look);

  FindGridRange(g);
  PutGridHeights(g, land);
  if (land.has_materials) ChooseFaceMaterials(land, g, e.rule);
  if (!maps) return;
  maps->wear.assign(points, 0.0f);
  maps->deposit.assign(points, 0.0f);
  for (size_t i = 0; i < points; ++i) {
    maps->wear[i] = std::max(0.0f, e.before[i] - g.heights[i]);
    maps->deposit[i] = std::max(0.0f, g.heights[i] - e.before[i]);
    if (e.before[i] <= g.sea_height) maps->flow[i] = 0;
  }
}

void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps, const ErosionWatch& watch) {
  LandscapeErosionPtr erosion = BeginErosion(land, options, maps != nullptr);
  const uint32_t total = ErosionStepsOf(*erosion);
  if (RiverRun* run = RiversOf(*erosion))
    for (uint32_t step = 0; step < RiverStepsOf(*run); ++step) {
      RunRiverDrainage(*run);
      DiffuseRiverHillslopes(*run);
      AddProgress(1);
      // The rivers erode the grid's heights in place: every step ends a whole grid.
      if (watch) watch(step + 1, total, ErodingHeightsOf(*erosion));
    }
  FinishErosion(*erosion, land, options, maps, watch);
}

bool WriteDrainageMap(const std::vector<float>& area, uint32_t side, double cell, OutputFile& out) {
  float most = 0;
  for (float v : area) most = std::max(most, v);
  const double span = most > cell ? ExactLog2(most / cell) : 0;
  std::vector<uint16_t> values(area.size(), 0);
  if (span > 0)
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const double a = area[size_t{side - 1 - y} * side + x];
        const double v = a > cell ? ExactLog2(a / cell) / span : 0;
        values[size_t{y} * side + x] = static_cast<uint16_t>(std::clamp(std::floor(v * 65535 + 0.5), 0.0, 65535.0));
      }
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.9g", double(most));
  return WriteGreyPng(out, side, values, "Scale", scale);
}

bool WriteErosionMap(const std::vector<float>& map, uint32_t side, OutputFile& out) {
  float most = 0;
  for (float v : map) most = std::max(most, v);
  // North (the grid's last row) at the top, as in every picture.
  std::vector<uint16_t> values(map.size(), 0);
  if (most > 0)
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const double v = map[size_t{side - 1 - y} * side + x];
        values[size_t{y} * side + x] = static_cast<uint16_t>(std::clamp(std::floor(v / most * 65535 + 0.5), 0.0, 65535.0));
      }
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.9g", double(most));
  return WriteGreyPng(out, side, values, "Scale", scale);
}
