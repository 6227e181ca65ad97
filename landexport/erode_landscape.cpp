#include "erode_landscape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "float_chars.h"
#include "height_maps.h"
#include "parallel.h"
#include "step_progress.h"

const char* const ErodeHelpText =
    "  --erode             erode the landscape before writing it: rain, rivers and screes\n"
    "                      (the sea, the points at the lowest height, takes what reaches it)\n"
    "  --erode-steps N     steps of the erosion (default a quarter of the grid's side, at\n"
    "                      least 64)\n"
    "  --erode-rain R      water rained per step, a depth in scene units (default 1/50 of\n"
    "                      the grid step)\n"
    "  --erode-talus S     the steepest slope that stays on dry ground, rise over run\n"
    "                      (default 2.5)\n"
    "  --erode-erosion K   share of the missing load the water takes from the ground per\n"
    "                      step, 0 to 1 (default 0.3)\n"
    "  --erode-deposition K  share of the excess load laid down per step, 0 to 1 (default 0.1)\n"
    "  --erode-seed N      the rain's pattern, a whole number (default 1)\n"
    "  --erosion-maps PREFIX  also write PREFIX_flow.png, PREFIX_wear.png and\n"
    "                      PREFIX_deposit.png: where water ran, the depth eroded and the\n"
    "                      depth deposited (16-bit grey, tEXt Scale = what 65535 stands for)\n"
    "  --verbose           report on the erosion (steps, bands of rows, material moved)\n";

namespace {

bool ReadDecimal(const std::string& text, double& value) {
  auto [end, error] = ReadDoubleChars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ReadWhole(const std::string& text, uint64_t most, uint32_t& value) {
  uint64_t v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || v > most) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

ErodeOptionResult ReadErodeOption(const std::string& arg, bool has_value,
                                  const std::function<std::string()>& take_value, ErodeOptions& o,
                                  std::string& why) {
  if (arg == "--erode" && !has_value) {
    o.erode = true;
    return ErodeOptionResult::Taken;
  }
  if (arg == "--verbose" && !has_value) {
    o.verbose = true;
    return ErodeOptionResult::Taken;
  }
  if (arg == "--erosion-maps") {
    o.maps_prefix = take_value();
    if (o.maps_prefix.empty()) {
      why = "--erosion-maps needs a prefix for the files' names";
      return ErodeOptionResult::Refused;
    }
    return ErodeOptionResult::Taken;
  }
  if (arg == "--erode-steps" || arg == "--erode-seed") {
    const std::string text = take_value();
    const bool steps = arg == "--erode-steps";
    uint32_t v = 0;
    if (!ReadWhole(text, steps ? 1000000 : 4294967295u, v) || (steps && v == 0)) {
      why = arg + (steps ? " needs a whole number from 1 to 1000000" : " needs a whole number from 0 to 4294967295") +
            ", not '" + text + "'";
      return ErodeOptionResult::Refused;
    }
    (steps ? o.settings.steps : o.settings.seed) = v;
    return ErodeOptionResult::Taken;
  }
  const struct {
    const char* name;
    double ErosionSettings::*field;
    double most;
    const char* range;
  } Numbers[] = {
      {"--erode-rain", &ErosionSettings::rain, 1e30, "a depth of 0 or more"},
      {"--erode-talus", &ErosionSettings::talus, 1e30, "a slope of 0 or more"},
      {"--erode-erosion", &ErosionSettings::erosion_rate, 1, "a share from 0 to 1"},
      {"--erode-deposition", &ErosionSettings::deposition_rate, 1, "a share from 0 to 1"},
  };
  for (const auto& n : Numbers)
    if (arg == n.name) {
      const std::string text = take_value();
      double v = 0;
      if (!ReadDecimal(text, v) || !(v >= 0 && v <= n.most)) {
        why = arg + " needs " + n.range + ", not '" + text + "'";
        return ErodeOptionResult::Refused;
      }
      o.settings.*n.field = v;
      return ErodeOptionResult::Taken;
    }
  return ErodeOptionResult::NotMine;
}

std::vector<std::string> ErosionMapPaths(const std::string& prefix) {
  return {prefix + "_flow.png", prefix + "_wear.png", prefix + "_deposit.png"};
}

void ChooseGridMaterials(Landscape& land, float sea_height, float snow_height) {
  const uint32_t n = land.grid_size;
  const float* p = land.positions.begin();
  LayerRule rule;
  rule.sea_height = sea_height;
  rule.snow_height = snow_height;
  rule.step_x = double(p[3]) - p[0];
  rule.step_y = double(p[size_t{n} * 3 + 1]) - p[1];
  RunRanges(land.face_count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; ++f) {
      uint32_t c[3];
      FaceCorners(land, f, c);
      land.face_material[f] = ChooseFaceLayer(p[c[0] * 3 + 2], p[c[1] * 3 + 2], p[c[2] * 3 + 2], rule);
    }
  });
}

void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  const uint32_t n = land.grid_size;
  const size_t points = size_t{n} * n;
  float* p = land.positions.begin();
  std::vector<float> heights(points), before;
  for (size_t i = 0; i < points; ++i) heights[i] = p[i * 3 + 2];
  if (maps) before = heights;
  const float sea = land.zmin;
  const float snow = land.has_materials ? FindSnowHeight(land) : 0;

  ErosionGrid grid;
  grid.heights = heights.data();
  grid.side = n;
  grid.step_x = n > 1 ? double(p[3]) - p[0] : 1;
  grid.step_y = n > 1 ? double(p[size_t{n} * 3 + 1]) - p[1] : 1;
  grid.has_sea = true;
  grid.sea_height = sea;
  ErosionSettings settings = options.settings;
  const uint32_t steps = settings.steps > 0 ? settings.steps : DefaultErosionSteps(n);
  SetProgressStep("eroding", steps);
  ErosionFlow flow;
  uint32_t shown = 0;
  const ErosionReport report = ErodeGrid(grid, settings, maps ? &flow : nullptr, [&](uint32_t done) {
    AddProgress(done - shown);
    shown = done;
  });

  float zmin = heights[0], zmax = heights[0];
  for (size_t i = 0; i < points; ++i) {
    p[i * 3 + 2] = heights[i];
    zmin = std::min(zmin, heights[i]);
    zmax = std::max(zmax, heights[i]);
  }
  land.zmin = zmin, land.zmax = zmax;
  if (land.has_materials) ChooseGridMaterials(land, sea, snow);
  if (maps) {
    maps->flow = std::move(flow.flow);
    maps->wear.assign(points, 0.0f);
    maps->deposit.assign(points, 0.0f);
    for (size_t i = 0; i < points; ++i) {
      maps->wear[i] = std::max(0.0f, before[i] - heights[i]);
      maps->deposit[i] = std::max(0.0f, heights[i] - before[i]);
      if (before[i] <= sea) maps->flow[i] = 0;
    }
  }
  if (options.verbose) {
    StopProgress();
    std::fprintf(stderr,
                 "landexport: erosion: %u steps in %u bands of rows; %.9g moved, %.9g to the sea; "
                 "terrain %.9g before, %.9g after\n",
                 report.steps, report.bands, report.moved, report.lost_to_sea, report.terrain_before,
                 report.terrain_after);
    StartProgress("landexport");
  }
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
