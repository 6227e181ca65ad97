#include "erode_landscape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "exact_log.h"
#include "float_chars.h"
#include "height_maps.h"
#include "parallel.h"
#include "step_progress.h"

const char* const ErodeHelpText =
    "  --erode             erode the landscape before writing it (the sea, the points at the\n"
    "                      lowest height, takes what reaches it)\n"
    "  --erode-model M     rivers, pipes or both (default rivers). rivers: water routed over\n"
    "                      the whole land to the sea and the edges cuts valleys by stream\n"
    "                      power, lays its sediment down in valley floors, fans and lakes,\n"
    "                      and the hillslopes creep; pipes: rain running cell by cell through\n"
    "                      pipes, with rills and screes but no rivers; both: the rivers, then\n"
    "                      a quarter of the pipes' steps\n"
    "  --erode-steps N     steps (default 12 for the rivers, each an implicit step of the years\n"
    "                      / N; for the pipes a quarter of the grid's side, at least 64)\n"
    "  --erode-talus S     the steepest slope that stays on dry ground, rise over run\n"
    "                      (default 2.5)\n"
    "The rivers' settings, in the scene's units (one unit is one metre) and model years:\n"
    "  --erode-incision K  stream power E = K sqrt(A) S: the rate a river draining an area A\n"
    "                      cuts a slope S, per year (default 1e-05); a knickpoint climbs the\n"
    "                      main river at about K x the map's width a year\n"
    "  --erode-years T     the time eroded (default 0.6 / K, 60000 years: the main rivers cut\n"
    "                      back over about 60 % of the map, at any grid size)\n"
    "  --erode-diffusion D  hillslope creep in units squared a year (default the map's width\n"
    "                      / 400, squared, over the years: ridges round off over a\n"
    "                      four-hundredth of the map)\n"
    "  --erode-sediment G  how readily the rivers lay their load down, 0 (all carried to the\n"
    "                      sea) to 100 (default 0.25); a river drops its load over a length\n"
    "                      that grows with its drainage area, 1 / G times it\n"
    "  --erode-edges E     open or closed (default open); open: the grid's edges let water\n"
    "                      and sediment out, the map being a window on a larger land;\n"
    "                      closed: only the sea does\n"
    "  --rivers FILE.geojson  also write the river network: each reach from source or\n"
    "                      confluence to the next with its Strahler order, drainage area and\n"
    "                      width, and the lakes as polygons with their level, in the scene's\n"
    "                      units (not WGS 84 degrees)\n"
    "  --river-area A      with --rivers: the drainage area where a river starts, units\n"
    "                      squared (default 0.2 % of the map's area)\n"
    "The pipe model's settings (--erode-model pipes or both):\n"
    "  --erode-rain R      water rained per step, a depth in scene units (default 1/50 of\n"
    "                      the grid step)\n"
    "  --erode-erosion K   share of the missing load the water takes from the ground per\n"
    "                      step, 0 to 1 (default 0.3)\n"
    "  --erode-deposition K  share of the excess load laid down per step, 0 to 1 (default 0.1)\n"
    "  --erode-seed N      the rain's pattern, a whole number (default 1)\n"
    "  --erosion-maps PREFIX  also write PREFIX_flow.png, PREFIX_wear.png and\n"
    "                      PREFIX_deposit.png: where water ran, the depth eroded and the\n"
    "                      depth deposited; with the rivers also PREFIX_lakes.png (the\n"
    "                      lakes' depth) and PREFIX_drainage.png (the drainage area on a log\n"
    "                      scale); 16-bit grey, tEXt Scale = what 65535 stands for\n"
    "  --verbose           report on the erosion (steps, material moved, lakes)\n";

namespace {

// A decimal number; one too small for a double (1e-400) reads as 0, as the smallest ones
// that are doubles come to 0 in the erosion's floats.
bool ReadDecimal(const std::string& text, double& value) {
  auto [end, error] = ReadDoubleChars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return false;
  if (error == std::errc::result_out_of_range && std::fabs(std::strtod(text.c_str(), nullptr)) < 1) {
    value = 0;
    return true;
  }
  return error == std::errc() && std::isfinite(value);
}

bool ReadWhole(const std::string& text, uint64_t most, uint32_t& value) {
  uint64_t v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || v > most) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Which model an option tunes.
enum class Tunes { Any, Pipes, Rivers };

// The erosion's decimal options: where each goes, its range and the model it tunes.
struct DecimalOption {
  const char* name;
  double ErosionSettings::*pipes;  // or null
  double RiverSettings::*rivers;   // or null
  double least, most;
  bool least_excluded;
  const char* range;
  Tunes tunes;
};
const DecimalOption Decimals[] = {
    {"--erode-rain", &ErosionSettings::rain, nullptr, 0, 1e30, false, "a depth of 0 or more", Tunes::Pipes},
    {"--erode-talus", &ErosionSettings::talus, &RiverSettings::talus, 0, 1e30, false, "a slope of 0 or more", Tunes::Any},
    {"--erode-erosion", &ErosionSettings::erosion_rate, nullptr, 0, 1, false, "a share from 0 to 1", Tunes::Pipes},
    {"--erode-deposition", &ErosionSettings::deposition_rate, nullptr, 0, 1, false, "a share from 0 to 1", Tunes::Pipes},
    {"--erode-incision", nullptr, &RiverSettings::incision, 0, 1, true, "a rate above 0 and at most 1 a year",
     Tunes::Rivers},
    {"--erode-years", nullptr, &RiverSettings::years, 0, 1e12, true, "a time above 0 and at most 1e12 years",
     Tunes::Rivers},
    {"--erode-diffusion", nullptr, &RiverSettings::diffusion, 0, 1e30, false, "a diffusion of 0 or more",
     Tunes::Rivers},
    {"--erode-sediment", nullptr, &RiverSettings::sediment, 0, 100, false, "a number from 0 to 100", Tunes::Rivers},
};

// The model each of the other options tunes.
const struct {
  const char* name;
  Tunes tunes;
} OtherOptions[] = {{"--erode-steps", Tunes::Any},    {"--erode-seed", Tunes::Pipes}, {"--erode-edges", Tunes::Rivers},
                    {"--rivers", Tunes::Rivers},      {"--river-area", Tunes::Rivers}, {"--erode-model", Tunes::Any},
                    {"--erosion-maps", Tunes::Any}};

Tunes TunesOf(const std::string& name) {
  for (const DecimalOption& d : Decimals)
    if (name == d.name) return d.tunes;
  for (const auto& o : OtherOptions)
    if (name == o.name) return o.tunes;
  return Tunes::Any;
}

ErodeOptionResult ReadDecimalOption(const std::string& arg, const std::function<std::string()>& take_value,
                                    ErodeOptions& o, std::string& why) {
  for (const DecimalOption& d : Decimals) {
    if (arg != d.name) continue;
    const std::string text = take_value();
    double v = 0;
    if (!ReadDecimal(text, v) || !(d.least_excluded ? v > d.least : v >= d.least) || !(v <= d.most)) {
      why = arg + " needs " + d.range + ", not '" + text + "'";
      return ErodeOptionResult::Refused;
    }
    if (d.pipes) o.settings.*d.pipes = v;
    if (d.rivers) o.rivers.*d.rivers = v;
    return ErodeOptionResult::Taken;
  }
  return ErodeOptionResult::NotMine;
}

ErodeOptionResult ReadWordOption(const std::string& arg, const std::function<std::string()>& take_value,
                                 ErodeOptions& o, std::string& why) {
  if (arg == "--erode-model") {
    const std::string m = take_value();
    if (m == "rivers") o.model = ErodeModel::Rivers;
    else if (m == "pipes") o.model = ErodeModel::Pipes;
    else if (m == "both") o.model = ErodeModel::Both;
    else {
      why = "--erode-model needs rivers, pipes or both, not '" + m + "'";
      return ErodeOptionResult::Refused;
    }
    return ErodeOptionResult::Taken;
  }
  if (arg == "--erode-edges") {
    const std::string e = take_value();
    if (e != "open" && e != "closed") {
      why = "--erode-edges needs open or closed, not '" + e + "'";
      return ErodeOptionResult::Refused;
    }
    o.rivers.open_edges = e == "open";
    return ErodeOptionResult::Taken;
  }
  if (arg == "--rivers") {
    o.rivers_path = take_value();
    std::string ext = o.rivers_path.size() >= 8 ? o.rivers_path.substr(o.rivers_path.size() - 8) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".geojson") {
      why = "--rivers needs a .geojson file, not '" + o.rivers_path + "'";
      return ErodeOptionResult::Refused;
    }
    return ErodeOptionResult::Taken;
  }
  if (arg == "--river-area") {
    const std::string text = take_value();
    double v = 0;
    if (!ReadDecimal(text, v) || !(v > 0) || !(v <= 1e30)) {
      why = "--river-area needs an area above 0, not '" + text + "'";
      return ErodeOptionResult::Refused;
    }
    o.river_area = v;
    return ErodeOptionResult::Taken;
  }
  return ErodeOptionResult::NotMine;
}

ErodeOptionResult ReadErodeValue(const std::string& arg, const std::function<std::string()>& take_value,
                                 ErodeOptions& o, std::string& why) {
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
    if (steps) o.settings.steps = o.rivers.steps = v;
    else o.settings.seed = v;
    return ErodeOptionResult::Taken;
  }
  if (ErodeOptionResult r = ReadDecimalOption(arg, take_value, o, why); r != ErodeOptionResult::NotMine) return r;
  return ReadWordOption(arg, take_value, o, why);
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
  const ErodeOptionResult r = ReadErodeValue(arg, take_value, o, why);
  if (r == ErodeOptionResult::Taken && std::find(o.given.begin(), o.given.end(), arg) == o.given.end())
    o.given.push_back(arg);
  return r;
}

bool CheckErodeOptions(const ErodeOptions& o, std::string& why) {
  for (const std::string& name : o.given) {
    const Tunes t = TunesOf(name);
    if (!o.erode) why = name + " needs --erode";
    else if (t == Tunes::Pipes && o.model == ErodeModel::Rivers)
      why = name + " tunes the pipe model: it needs --erode-model pipes or both";
    else if (t == Tunes::Rivers && o.model == ErodeModel::Pipes)
      why = name + " tunes the rivers: it needs --erode-model rivers or both";
    else if (name == "--river-area" && o.rivers_path.empty())
      why = "--river-area needs --rivers";
    else
      continue;
    return false;
  }
  return true;
}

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

// What follows the rivers: their water marked, their report, their maps.
void KeepRivers(const RiverReport& report, RiverMaps& rivers, GridHeights& g, Landscape& land,
                const ErodeOptions& o, ErosionMaps* maps) {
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

struct LandscapeErosion {
  GridHeights g;
  std::vector<float> before;  // the heights before, for the maps
  float snow = 0;
  bool rivers = false, pipes = false;
  uint32_t river_steps = 0, pipe_steps = 0;
  RiverGrid river_grid;
  RiverRunPtr river_run;
};

void LandscapeErosionDeleter::operator()(LandscapeErosion* erosion) const { delete erosion; }

LandscapeErosionPtr BeginErosion(const Landscape& land, const ErodeOptions& options, bool with_maps) {
  LandscapeErosionPtr owned(new LandscapeErosion);
  LandscapeErosion& e = *owned;
  GridHeights& g = e.g;
  g.n = land.grid_size;
  const size_t points = size_t{g.n} * g.n;
  const float* p = land.positions.begin();
  g.heights.resize(points);
  for (size_t i = 0; i < points; ++i) g.heights[i] = p[i * 3 + 2];
  if (with_maps) e.before = g.heights;
  g.sea = land.zmin;
  g.dx = g.n > 1 ? double(p[3]) - p[0] : 1;
  g.dy = g.n > 1 ? double(p[size_t{g.n} * 3 + 1]) - p[1] : 1;
  e.snow = land.has_materials ? FindSnowHeight(land) : 0;
  e.rivers = options.model != ErodeModel::Pipes, e.pipes = options.model != ErodeModel::Rivers;
  e.river_steps = e.rivers ? (options.rivers.steps > 0 ? options.rivers.steps : DefaultRiverSteps) : 0;
  e.pipe_steps = !e.pipes                            ? 0
                 : options.model == ErodeModel::Both ? std::max(1u, DefaultErosionSteps(g.n) / 4)
                 : options.settings.steps > 0        ? options.settings.steps
                                                     : DefaultErosionSteps(g.n);
  SetProgressStep("eroding", e.river_steps + e.pipe_steps);
  if (e.rivers) {
    e.river_grid.heights = g.heights.data();
    e.river_grid.cols = e.river_grid.rows = g.n;
    e.river_grid.dx = g.dx, e.river_grid.dy = g.dy;
    e.river_grid.has_sea = true, e.river_grid.sea_height = g.sea;
    e.river_run = BeginRivers(e.river_grid, options.rivers);
  }
  return owned;
}

RiverRun* RiversOf(LandscapeErosion& erosion) { return erosion.river_run.get(); }

uint32_t ErosionStepsOf(const LandscapeErosion& erosion) { return erosion.river_steps + erosion.pipe_steps; }

void FinishErosion(LandscapeErosion& e, Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  GridHeights& g = e.g;
  if (e.rivers) {
    RiverMaps rivers;
    const RiverReport report = FinishRivers(*e.river_run, &rivers);
    e.river_run.reset();
    KeepRivers(report, rivers, g, land, options, maps);
  }
  uint32_t shown = 0;
  auto progress = [&](uint32_t done) {
    AddProgress(done - shown);
    shown = done;
  };
  if (e.pipes) RunPipes(g, options, e.pipe_steps, maps, progress);

  const size_t points = size_t{g.n} * g.n;
  float* p = land.positions.begin();
  float zmin = g.heights[0], zmax = g.heights[0];
  for (size_t i = 0; i < points; ++i) {
    p[i * 3 + 2] = g.heights[i];
    zmin = std::min(zmin, g.heights[i]);
    zmax = std::max(zmax, g.heights[i]);
  }
  land.zmin = zmin, land.zmax = zmax;
  if (land.has_materials) ChooseGridMaterials(land, g.sea, e.snow);
  if (!maps) return;
  maps->wear.assign(points, 0.0f);
  maps->deposit.assign(points, 0.0f);
  for (size_t i = 0; i < points; ++i) {
    maps->wear[i] = std::max(0.0f, e.before[i] - g.heights[i]);
    maps->deposit[i] = std::max(0.0f, g.heights[i] - e.before[i]);
    if (e.before[i] <= g.sea) maps->flow[i] = 0;
  }
}

void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps) {
  LandscapeErosionPtr erosion = BeginErosion(land, options, maps != nullptr);
  if (RiverRun* run = RiversOf(*erosion))
    for (uint32_t step = 0; step < RiverStepsOf(*run); ++step) {
      RunRiverDrainage(*run);
      DiffuseRiverHillslopes(*run);
      AddProgress(1);
    }
  FinishErosion(*erosion, land, options, maps);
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
