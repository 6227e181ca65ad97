#include "rivers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "grid_bands.h"
#include "hillslope_rows.h"
#include "parallel.h"

namespace {

// A closed hollow becomes a lake from this many points and this share of the relief deep.
constexpr uint32_t LakePoints = 9;
constexpr double LakeDepthShare = 0.001;

// The share of the stable explicit step the diffusion's sub-steps use.
constexpr double DiffusionMargin = 0.8;
// Sub-steps a step takes at least, for the talus to relax the steep walls the rivers cut.
constexpr uint32_t LeastSubsteps = 16;

// The grid as the run works on it: the heights eroded in place.
struct RiverGrid {
  float* heights = nullptr;
  uint32_t cols = 0, rows = 0;
  double dx = 1, dy = 1;
  bool has_sea = false;
  float sea_height = 0;
};

RiverGrid ViewGrid(const HeightGrid& g, float* heights) {
  return {heights, g.cols, g.rows, g.step_x, g.step_y, g.has_sea, g.sea_height};
}

}  // namespace

// The run's working arrays and what it adds up.
struct RiverRun {
  RiverSettings settings;
  uint32_t steps = 0;
  double relief = 0;
  HillslopeModel hillslopes;  // the step's, made after its drainage
  RiverGrid grid;
  FlowGrid flow;
  double dt = 0, diffusion = 0, cell = 0;
  uint32_t substeps = 1;
  FlowRouting routing;
  ReceiverTable receivers;
  std::vector<double> area, sediment;
  std::vector<float> before, spare, cap;
  std::vector<uint8_t> wet;  // under a hollow's water at the step's start
  RiverReport report;
};

void RiverRunDeleter::operator()(RiverRun* run) const { delete run; }

namespace {

size_t PointCount(const RiverGrid& g) { return size_t{g.cols} * g.rows; }

double SumHeights(const RiverGrid& g) {
  double total = 0;
  const size_t points = PointCount(g);
  for (size_t i = 0; i < points; ++i) total += g.heights[i];
  return total;
}

// The new height of point i by the implicit stream-power update, its receivers done.
float CutPoint(RiverRun& run, uint32_t i, double k_dt) {
  const float* h = run.grid.heights;
  const ReceiverTable& t = run.receivers;
  const uint8_t mask = t.mask[i];
  const float* share = &t.share[size_t{i} * 8];
  const double c = k_dt * std::sqrt(run.area[i]);
  double num = h[i], den = 1;
  for (int k = 0; k < 8; ++k) {
    if (!(mask & (1u << k))) continue;
    const size_t r = size_t(int64_t{i} + t.offset[k]);
    const double base = run.wet[r] ? double(run.routing.level[r]) : double(h[r]);
    const double w = c * share[k] / t.distance[k];
    num += w * base;
    den += w;
  }
  const float cut = static_cast<float>(num / den);
  return std::min(cut, h[i]);
}

// Incision, downstream first: every receiver's new height is known when a point is cut.
void CutValleys(RiverRun& run, double k_dt) {
  float* h = run.grid.heights;
  const std::vector<uint8_t>& kind = run.routing.kind;
  for (uint32_t i : run.routing.order) {
    if (kind[i] != LandPoint || run.wet[i]) continue;
    float v = CutPoint(run, i, k_dt);
    if (run.grid.has_sea) v = std::max(v, run.grid.sea_height);
    h[i] = v;
  }
}

// What point i lays down of the sediment it holds (in and cut), in units cubed.
double SettleAt(RiverRun& run, uint32_t i, double held, double settling) {
  const float* h = run.grid.heights;
  double laid;
  if (run.wet[i]) {
    laid = std::min(held, std::max(0.0, (double(run.routing.level[i]) - h[i]) * run.cell));
  } else {
    const double out = held / (1 + settling * run.cell / run.area[i]);
    laid = held - out;
  }
  const double room = (double(run.cap[i]) - h[i]) * run.cell;
  return std::clamp(laid, 0.0, std::max(0.0, room));
}

// Sediment, upstream first: each point keeps its share and passes the rest to its
// receivers as the water goes; the outlets send what they get off the grid.
void LaySediment(RiverRun& run, double settling) {
  float* h = run.grid.heights;
  const std::vector<uint8_t>& kind = run.routing.kind;
  std::fill(run.sediment.begin(), run.sediment.end(), 0.0);
  std::fill(run.cap.begin(), run.cap.end(), std::numeric_limits<float>::infinity());
  for (size_t k = run.routing.order.size(); k-- > 0;) {
    const uint32_t i = run.routing.order[k];
    if (kind[i] == SeaOutlet) {
      run.report.lost_to_sea += run.sediment[i];
      continue;
    }
    if (kind[i] == EdgeOutlet) {
      run.report.lost_at_edges += run.sediment[i];
      continue;
    }
    const double cut = (double(run.before[i]) - h[i]) * run.cell;
    run.report.moved += cut;
    const double held = run.sediment[i] + cut;
    const double laid = SettleAt(run, i, held, settling);
    h[i] = static_cast<float>(h[i] + laid / run.cell);
    const double rest = held - laid;
    const uint8_t mask = run.receivers.mask[i];
    const float* share = &run.receivers.share[size_t{i} * 8];
    for (int n = 0; n < 8; ++n) {
      if (!(mask & (1u << n))) continue;
      const size_t r = size_t(int64_t{i} + run.receivers.offset[n]);
      run.sediment[r] += rest * share[n];
      run.cap[r] = std::min(run.cap[r], h[i]);
    }
  }
}

// The sub-steps' constants: the creep to each side (none on the diagonals) and the height
// step the talus keeps.
HillslopeModel MakeHillslopeModel(const RiverRun& run, double talus, double thermal_rate) {
  const RiverGrid& g = run.grid;
  HillslopeModel m;
  m.cols = g.cols, m.rows = g.rows;
  const double diagonal = std::sqrt(g.dx * g.dx + g.dy * g.dy);
  for (int k = 0; k < 8; ++k) {
    const double d = k < 2 ? g.dx : k < 4 ? g.dy : diagonal;
    m.creep[k] = k < 4 ? run.diffusion * run.dt / run.substeps / (d * d) : 0;
    m.rise[k] = d * talus;
  }
  m.slide = thermal_rate / 8;  // eight sides at once give up at most the rate's share
  m.cell = run.cell;
  m.has_sea = g.has_sea, m.sea_height = g.sea_height;
  return m;
}

// Adds sub-steps' losses, sub-step by sub-step and block by block in order, to the run's report.
void AddLosses(RiverRun& run, const HillslopeLoss* losses, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    run.report.lost_to_sea += losses[k].sea;
    run.report.lost_at_edges += losses[k].edges;
  }
}

// Sub-steps to a pass of the band scheduler. One: each sub-step reads one height buffer and
// writes the other, with no scratch. Four were tried (a band works HillslopeHaloRows more
// rows on either side per sub-step after the first, and the team meets a quarter as often):
// no faster at 2048 x 2048 on one thread or on 15, and two more grids of scratch (peak
// 565 MB against 523 MB for landexport --erode of a landgen -i11 scene).
constexpr uint32_t FusedSubsteps = 1;

// One run of the sub-steps on the band scheduler: the two height buffers (pass p reads
// grid[p & 1]), each band's scratch, and each pass's losses per sub-step and block, two
// passes' worth (pass p's in half p & 1, added up by one thread after it).
struct HillslopeRun {
  HillslopeModel model;
  const uint8_t* kind = nullptr;
  const uint8_t* wet = nullptr;
  float* grid[2] = {};
  uint32_t substeps = 0, blocks = 0;
  std::vector<std::vector<float>> work;
  std::vector<std::vector<HillslopeLoss>> band_losses;  // per band: a pass's, sub-step by sub-step
  std::vector<HillslopeLoss> losses;
};

uint32_t SubstepsOfPass(const HillslopeRun& h, uint32_t pass) {
  return std::min(FusedSubsteps, h.substeps - pass * FusedSubsteps);
}

// A band's pass: its sub-steps from its rows and their halo rows of the heights before.
void RunHillslopePass(HillslopeRun& h, const GridBand& band, uint32_t pass) {
  const uint32_t k = SubstepsOfPass(h, pass);
  HillslopeRows in;
  uint32_t last = 0;
  FindHillslopeInputRows(h.model, band.y0, band.y1, k, in.first, last);
  in.count = last - in.first;
  const size_t at = size_t{in.first} * h.model.cols;
  in.heights = h.grid[pass & 1] + at, in.kind = h.kind + at, in.wet = h.wet + at;
  const uint32_t own = band.b1 - band.b0;
  std::vector<HillslopeLoss>& mine = h.band_losses[band.band];
  DiffuseHillslopeRows(h.model, in, band.y0, band.y1, k, h.grid[(pass & 1) ^ 1] + size_t{band.y0} * h.model.cols,
                       mine.data(), h.work[band.band]);
  HillslopeLoss* half = h.losses.data() + size_t{pass & 1} * FusedSubsteps * h.blocks;
  for (uint32_t j = 0; j < k; ++j)
    std::copy_n(&mine[size_t{j} * own], own, half + size_t{j} * h.blocks + band.b0);
}

// Diffusion and talus over the whole grid, sub-step by sub-step, on the band scheduler; the
// losses added sub-step by sub-step, each over the blocks in order.
void DiffuseHillslopes(RiverRun& run) {
  const RiverGrid& g = run.grid;
  HillslopeRun h;
  h.model = run.hillslopes;
  h.kind = run.routing.kind.data(), h.wet = run.wet.data();
  h.grid[0] = g.heights, h.grid[1] = run.spare.data();
  h.substeps = run.substeps;
  h.blocks = CountHillslopeBlocks(0, g.rows);
  h.losses.resize(size_t{2} * FusedSubsteps * h.blocks);
  BandedProcess p;
  p.rows = g.rows, p.block_rows = HillslopeBlockRows, p.threads = ThreadCount();
  p.passes = (run.substeps + FusedSubsteps - 1) / FusedSubsteps;
  h.work.resize(MostBands(p)), h.band_losses.resize(MostBands(p));
  p.start_band = [&](const GridBand& band) {
    const uint32_t halo = HillslopeHaloRows(FusedSubsteps);
    if (FusedSubsteps > 1) h.work[band.band].reserve(size_t{2} * (band.y1 - band.y0 + 2 * halo) * g.cols);
    h.band_losses[band.band].resize(size_t{FusedSubsteps} * (band.b1 - band.b0));
  };
  p.run_pass = [&](const GridBand& band, uint32_t pass) { RunHillslopePass(h, band, pass); };
  p.pass_done = [&](uint32_t pass) {
    const HillslopeLoss* half = h.losses.data() + size_t{pass & 1} * FusedSubsteps * h.blocks;
    AddLosses(run, half, size_t{SubstepsOfPass(h, pass)} * h.blocks);
  };
  RunBandedProcess(p);
  const float* result = h.grid[p.passes & 1];
  if (result != g.heights) std::copy(result, result + PointCount(g), g.heights);
}

// An open edge follows the land inside it down: an outer point higher than its inward
// neighbour comes down to it (what it loses leaves at the edge), so no rim stands where a
// river reaches the edge.
void LowerOpenEdges(RiverRun& run) {
  const RiverGrid& g = run.grid;
  if (g.cols < 3 || g.rows < 3) return;
  float* h = g.heights;
  const std::vector<uint8_t>& kind = run.routing.kind;
  for (uint32_t y = 0; y < g.rows; ++y)
    for (uint32_t x = 0; x < g.cols; ++x) {
      const size_t i = size_t{y} * g.cols + x;
      if (kind[i] != EdgeOutlet) continue;
      const uint32_t ix = x == 0 ? 1 : x + 1 == g.cols ? x - 1 : x;
      const uint32_t iy = y == 0 ? 1 : y + 1 == g.rows ? y - 1 : y;
      const float inner = h[size_t{iy} * g.cols + ix];
      if (inner < h[i]) {
        run.report.lost_at_edges += (double(h[i]) - inner) * run.cell;
        h[i] = inner;
      }
    }
}

// The drainage-order part of a step: route, cut, lay down, lower the open edges; then the
// constants of its hillslopes' sub-steps.
void RunDrainageOfStep(RiverRun& run, const RiverSettings& s) {
  const size_t points = PointCount(run.grid);
  RouteFlow(run.flow, run.routing);
  FindAllReceivers(run.flow, run.routing, run.receivers);
  AccumulateArea(run.flow, run.routing, run.receivers, run.area);
  std::copy(run.grid.heights, run.grid.heights + points, run.before.begin());
  for (size_t i = 0; i < points; ++i) run.wet[i] = run.routing.level[i] > run.grid.heights[i];
  CutValleys(run, s.incision * run.dt);
  LaySediment(run, s.sediment);
  if (s.open_edges) LowerOpenEdges(run);
  run.hillslopes = MakeHillslopeModel(run, s.talus, s.thermal_rate);
}

// After the last step: lakes in the deep hollows, the small ones filled.
void FinishLakes(RiverRun& run, double relief, RiverMaps* maps) {
  const size_t points = PointCount(run.grid);
  float* h = run.grid.heights;
  RouteFlow(run.flow, run.routing);
  std::vector<uint32_t> label;
  std::vector<Hollow> hollows;
  FindHollows(run.flow, run.routing, label, hollows);
  std::vector<uint32_t> lake_of(hollows.size() + 1, 0);
  std::vector<Lake> lakes;
  for (size_t k = 0; k < hollows.size(); ++k) {
    const Hollow& w = hollows[k];
    if (w.points < LakePoints || !(w.depth > LakeDepthShare * relief)) continue;
    Lake lake;
    lake.level = w.level, lake.points = w.points, lake.depth = w.depth;
    lake.area = w.points * run.cell, lake.volume = w.volume;
    lakes.push_back(lake);
    lake_of[k + 1] = static_cast<uint32_t>(lakes.size());
  }
  for (size_t i = 0; i < points; ++i)
    if (label[i] != 0 && lake_of[label[i]] == 0) {
      run.report.filled += (double(run.routing.level[i]) - h[i]) * run.cell;
      h[i] = run.routing.level[i];
    }
  if (!maps) return;
  FindAllReceivers(run.flow, run.routing, run.receivers);
  AccumulateArea(run.flow, run.routing, run.receivers, maps->area);
  maps->lake.assign(points, 0);
  maps->lake_depth.assign(points, 0.0f);
  for (size_t i = 0; i < points; ++i)
    if (label[i] != 0 && lake_of[label[i]] != 0) {
      maps->lake[i] = lake_of[label[i]];
      maps->lake_depth[i] = run.routing.level[i] - h[i];
    }
  maps->lakes = std::move(lakes);
  maps->routing = run.routing;
}

double GridWidth(const RiverGrid& g) { return std::max(1u, g.cols - 1) * g.dx; }

}  // namespace

double DefaultRiverDiffusion(double width, double years) {
  const double length = width / 400;
  return years > 0 ? length * length / years : 0;
}

bool CheckRiverSettings(const RiverSettings& s, std::string& why) {
  const struct {
    double value;
    const char* what;
  } checks[] = {{s.incision, "the incision coefficient"}, {s.years, "the model years"},
                {s.sediment, "the deposition coefficient"}, {s.talus, "the talus slope"},
                {s.thermal_rate, "the talus rate"}};
  for (const auto& c : checks)
    if (!(c.value >= 0) || !std::isfinite(c.value)) {
      why = std::string(c.what) + " must be 0 or more";
      return false;
    }
  if (!(s.incision > 0)) {
    why = "the incision coefficient must be more than 0";
    return false;
  }
  if (!std::isfinite(s.diffusion)) {
    why = "the diffusion must be a number";
    return false;
  }
  if (s.thermal_rate > 1) {
    why = "the talus rate must be from 0 to 1";
    return false;
  }
  return true;
}

uint32_t CountDiffusionSubsteps(const HeightGrid& grid, const RiverSettings& s) {
  const RiverGrid g = ViewGrid(grid, nullptr);
  const uint32_t steps = s.steps > 0 ? s.steps : DefaultRiverSteps;
  const double years = s.years > 0 ? s.years : DefaultRiverTime / s.incision;
  const double d = s.diffusion >= 0 ? s.diffusion : DefaultRiverDiffusion(GridWidth(g), years);
  const double load = d * (years / steps) * (2 / (g.dx * g.dx) + 2 / (g.dy * g.dy)) / DiffusionMargin;
  if (!(load < MaxDiffusionSubsteps)) return load > MaxDiffusionSubsteps ? MaxDiffusionSubsteps + 1 : MaxDiffusionSubsteps;
  return std::max(1u, static_cast<uint32_t>(std::ceil(load)));
}

RiverRunPtr BeginRivers(HeightGrid& height_grid, const RiverSettings& s) {
  const RiverGrid grid = ViewGrid(height_grid, height_grid.heights.data());
  RiverRunPtr owned(new RiverRun);
  RiverRun& run = *owned;
  run.settings = s;
  run.grid = grid;
  run.flow.heights = grid.heights;
  run.flow.cols = grid.cols, run.flow.rows = grid.rows;
  run.flow.dx = grid.dx, run.flow.dy = grid.dy;
  run.flow.has_sea = grid.has_sea, run.flow.sea_height = grid.sea_height;
  run.flow.open_edges = s.open_edges;
  const size_t points = PointCount(grid);
  run.steps = s.steps > 0 ? s.steps : DefaultRiverSteps;
  const double years = s.years > 0 ? s.years : DefaultRiverTime / s.incision;
  run.dt = years / run.steps;
  run.diffusion = s.diffusion >= 0 ? s.diffusion : DefaultRiverDiffusion(GridWidth(grid), years);
  run.cell = grid.dx * grid.dy;
  run.substeps = std::max(LeastSubsteps, CountDiffusionSubsteps(height_grid, s));
  run.before.resize(points), run.spare.resize(points), run.cap.resize(points);
  run.sediment.resize(points), run.wet.resize(points);
  const auto [low, high] = std::minmax_element(grid.heights, grid.heights + points);
  run.relief = double(*high) - *low;
  run.report.steps = run.steps;
  run.report.diffusion_substeps = run.substeps;
  run.report.years = years, run.report.diffusion = run.diffusion;
  run.report.terrain_before = SumHeights(grid) * run.cell;
  return owned;
}

uint32_t RiverStepsOf(const RiverRun& run) { return run.steps; }

void RunRiverDrainage(RiverRun& run) { RunDrainageOfStep(run, run.settings); }

void DiffuseRiverHillslopes(RiverRun& run) { DiffuseHillslopes(run); }

HillslopeView ViewHillslopes(RiverRun& run) {
  HillslopeView view;
  view.model = run.hillslopes;
  view.heights = run.grid.heights;
  view.spare = run.spare.data();
  view.kind = run.routing.kind.data();
  view.wet = run.wet.data();
  view.substeps = run.substeps;
  return view;
}

void AddHillslopeLosses(RiverRun& run, const HillslopeLoss* losses, uint32_t substeps) {
  AddLosses(run, losses, size_t{substeps} * CountHillslopeBlocks(0, run.grid.rows));
}

RiverReport FinishRivers(RiverRun& run, RiverMaps* maps) {
  FinishLakes(run, run.relief, maps);
  run.report.terrain_after = SumHeights(run.grid) * run.cell;
  return run.report;
}

RiverReport ErodeRivers(HeightGrid& grid, const RiverSettings& s, RiverMaps* maps,
                        const std::function<void(uint32_t done)>& progress) {
  RiverRunPtr run = BeginRivers(grid, s);
  for (uint32_t step = 0; step < run->steps; ++step) {
    RunRiverDrainage(*run);
    DiffuseRiverHillslopes(*run);
    if (progress) progress(step + 1);
  }
  return FinishRivers(*run, maps);
}
