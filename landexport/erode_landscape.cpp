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

void ChooseGridMaterials(Landscape& land, float sea_height, float snow_height) {
  const uint32_t n = land.grid_size;
  const float* p = land.positions.begin();
  LayerRule rule;
  rule.sea_height = sea_height;
  rule.snow_height = snow_height;
  rule.step_x = double(p[3]) - p[0];
  rule.step_y = double(p[size_t{n} * 3 + 1]) - p[1];
  const bool wet = land.water.size() == size_t{n} * n;
  RunRanges(land.face_count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; ++f) {
      uint32_t c[3];
      FaceCorners(land, f, c);
      uint8_t layer = ChooseFaceLayer(p[c[0] * 3 + 2], p[c[1] * 3 + 2], p[c[2] * 3 + 2], rule);
      if (wet && layer != SnowMaterial && WaterCoversFace(land.water, c))
        layer = WaterMaterial;
      land.face_material[f] = layer;
    }
  });
}

namespace {

// The grid's heights and spacing as the erosions take them.
struct GridHeights {
  std::vector<float> heights;
  uint32_t n = 0;
  double dx = 1, dy = 1;
  float sea = 0;
};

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

double RiverArea(const ErodeOptions& o, const GridHeights& g) {
  if (o.river_area > 0) return o.river_area;
  const double side = std::max(1u, g.n - 1);
  return DefaultRiverAreaShare * side * g.dx * side * g.dy;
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

void RunRivers(GridHeights& g, Landscape& land, const ErodeOptions& o, ErosionMaps* maps,
               const std::function<void(uint32_t)>& progress) {
  RiverGrid grid;
  grid.heights = g.heights.data();
  grid.cols = grid.rows = g.n;
  grid.dx = g.dx, grid.dy = g.dy;
  grid.has_sea = true, grid.sea_height = g.sea;
  RiverMaps rivers;
  const RiverReport report = ErodeRivers(grid, o.rivers, &rivers, progress);
  MarkWater(land, rivers, RiverArea(o, g));
  if (o.verbose) ReportRivers(report, rivers.lakes.size());
  if (!maps) return;
  maps->drainage.assign(rivers.area.begin(), rivers.area.end());
  maps->flow = maps->drainage;
  maps->lakes = rivers.lake_depth;
  maps->side = g.n, maps->dx = g.dx, maps->dy = g.dy;
  maps->x0 = land.positions[0], maps->y0 = land.positions[1];
  maps->rivers = std::move(rivers);
}

void RunPipes(GridHeights& g, const ErodeOptions& o, uint32_t steps, ErosionMaps* maps,
              const std::function<void(uint32_t)>& progress) {
  ErosionGrid grid;
  grid.heights = g.heights.data();
  grid.side = g.n;
  grid.step_x = g.dx, grid.step_y = g.dy;
  grid.has_sea = true;
  grid.sea_height = g.sea;
  ErosionSettings settings = o.settings;
  settings.steps = steps;
  ErosionFlow flow;
  const ErosionReport report = ErodeGrid(grid, settings, maps ? &flow : nullptr, progress);
  if (maps) maps->flow = std::move(flow.flow);
  if (o.verbose) ReportPipes(report);
}

}  // namespace

uint32_t CountRiverSubsteps(const Landscape& land, const ErodeOptions& o) {
  if (o.model == ErodeModel::Pipes || land.grid_size < 2) return 1;
  const float* p = land.positions.begin();
  RiverGrid grid;
  grid.cols = grid.rows = land.grid_size;
  grid.dx = double(p[3]) - p[0];
  grid.dy = double(p[size_t{land.grid_size} * 3 + 1]) - p[1];
  return CountDiffusionSubsteps(grid, o.rivers);
}

void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  GridHeights g;
  g.n = land.grid_size;
  const size_t points = size_t{g.n} * g.n;
  float* p = land.positions.begin();
  g.heights.resize(points);
  for (size_t i = 0; i < points; ++i) g.heights[i] = p[i * 3 + 2];
  const std::vector<float> before = maps ? g.heights : std::vector<float>();
  g.sea = land.zmin;
  g.dx = g.n > 1 ? double(p[3]) - p[0] : 1;
  g.dy = g.n > 1 ? double(p[size_t{g.n} * 3 + 1]) - p[1] : 1;
  const float snow = land.has_materials ? FindSnowHeight(land) : 0;

  const bool rivers = options.model != ErodeModel::Pipes, pipes = options.model != ErodeModel::Rivers;
  const uint32_t river_steps = options.rivers.steps > 0 ? options.rivers.steps : DefaultRiverSteps;
  const uint32_t pipe_steps = options.model == ErodeModel::Both ? std::max(1u, DefaultErosionSteps(g.n) / 4)
                              : options.settings.steps > 0      ? options.settings.steps
                                                                : DefaultErosionSteps(g.n);
  SetProgressStep("eroding", (rivers ? river_steps : 0) + (pipes ? pipe_steps : 0));
  uint32_t shown = 0, offset = 0;
  auto progress = [&](uint32_t done) {
    AddProgress(offset + done - shown);
    shown = offset + done;
  };
  if (rivers) RunRivers(g, land, options, maps, progress);
  offset = shown;
  if (pipes) RunPipes(g, options, pipe_steps, maps, progress);

  float zmin = g.heights[0], zmax = g.heights[0];
  for (size_t i = 0; i < points; ++i) {
    p[i * 3 + 2] = g.heights[i];
    zmin = std::min(zmin, g.heights[i]);
    zmax = std::max(zmax, g.heights[i]);
  }
  land.zmin = zmin, land.zmax = zmax;
  if (land.has_materials) ChooseGridMaterials(land, g.sea, snow);
  if (!maps) return;
  maps->wear.assign(points, 0.0f);
  maps->deposit.assign(points, 0.0f);
  for (size_t i = 0; i < points; ++i) {
    maps->wear[i] = std::max(0.0f, before[i] - g.heights[i]);
    maps->deposit[i] = std::max(0.0f, g.heights[i] - before[i]);
    if (before[i] <= g.sea) maps->flow[i] = 0;
  }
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
