#include "erosion.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Rows per block: the unit of the totals and of the work given to a thread. Fixed, so the
// totals are summed the same way whatever the thread count.
constexpr uint32_t BlockRows = 8;

// Pipe gain per step along the finer grid step: the flux to a neighbour grows by this much
// times the difference of the water surfaces. The explicit update is stable while the two
// gains together stay below 1; 0.25 each keeps a margin.
constexpr double PipeGain = 0.25;

// Below these the water and sediment count as none (no subnormal numbers come up).
constexpr float Tiny = 1e-30f;
// Values that differences of extreme heights are clamped to, so nothing becomes infinite.
constexpr float Huge = 1e30f;

// The model's settings as the kernels use them, all in float.
struct Model {
  uint32_t n = 0;
  float gain_x = 0, gain_y = 0;      // pipe gains along the rows and along the columns
  float dx = 0, dy = 0;              // grid steps
  float half_span_x = 0, half_span_y = 0;
  float talus_x = 0, talus_y = 0;    // height steps that stay, to a neighbour in X and in Y
  float rain = 0;                    // mean depth per step
  float erosion = 0, deposition = 0, keep_water = 0, capacity = 0, thermal = 0;
  float wet_min = 0;                 // least depth the speed is divided by
  float tilt_min = 0;                // least slope factor of the capacity
  float deep = 0;                    // depth above which more water carries no more
  float per_step = 0;                // 1 / the grid step
  bool has_sea = false;
  float sea = 0;
  uint32_t seed = 0;
};

// A counter-based random function: the same 64 bits for the same input on any machine.
inline uint64_t MixBits(uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

// The rain's share at a point in a step: 0 to 2 (mean 1), in steps of 2^-23.
inline float RainShare(uint32_t seed, uint32_t step, uint32_t point) {
  const uint64_t z = MixBits(MixBits((uint64_t{seed} << 32) | step) ^ (uint64_t{point} + 0x9E3779B97F4A7C15ull));
  return static_cast<float>(static_cast<uint32_t>(z >> 40)) * (1.0f / 8388608.0f);
}

// The sediment that leaves a cell through a pipe carrying flux q out of the water w:
// computed by the same expression on both sides of the pipe, so what one cell gives the
// other receives to the bit.
inline float SedimentOut(float s, float q, float w) { return w > 0 ? s * (q / w) : 0.0f; }

// The arrays of one run. Pipes: four fluxes per point, to -X, +X, -Y, +Y.
struct State {
  std::vector<float> h[2], w[2], s[2];
  std::vector<float> q;
  std::vector<uint8_t> sea;  // 1 on the sea
  std::vector<double> lost, moved;  // per block of rows
  float* flow = nullptr;
};

// Pass 1: the pipes' fluxes from the water surfaces, scaled down where they would take
// more than the point holds. Reads h and w, writes q (each point only its own).
void UpdateFluxes(const Model& m, const float* h, const float* w, const uint8_t* sea, float* q, uint32_t y) {
  const uint32_t n = m.n;
  for (uint32_t x = 0; x < n; ++x) {
    const size_t i = size_t{y} * n + x;
    float* f = q + i * 4;
    if (sea[i]) {
      f[0] = f[1] = f[2] = f[3] = 0;
      continue;
    }
    const float surface = h[i] + w[i];
    auto pipe = [&](float old, float gain, size_t j) {
      return std::min(Huge, std::max(0.0f, old + gain * std::min(Huge, surface - (h[j] + w[j]))));
    };
    const float f0 = x > 0 ? pipe(f[0], m.gain_x, i - 1) : 0.0f;
    const float f1 = x + 1 < n ? pipe(f[1], m.gain_x, i + 1) : 0.0f;
    const float f2 = y > 0 ? pipe(f[2], m.gain_y, i - n) : 0.0f;
    const float f3 = y + 1 < n ? pipe(f[3], m.gain_y, i + n) : 0.0f;
    const float sum = (f0 + f1) + (f2 + f3);
    const float k = sum > w[i] ? w[i] / sum : 1.0f;  // sum > w >= 0 here, so no 0 / 0
    f[0] = f0 * k, f[1] = f1 * k, f[2] = f2 * k, f[3] = f3 * k;
  }
}

// Pass 2: the water and its sediment move along the pipes; then the ground is eroded where
// the load is below the capacity and raised where it is above; then evaporation and the
// next step's rain. Reads q, h_in, w_in, s_in; writes h_out, w_out, s_out for its rows.
void MoveWater(const Model& m, const State& st, const float* h_in, const float* w_in, const float* s_in,
               float* h_out, float* w_out, float* s_out, float* flow, uint32_t step, uint32_t y, double& lost,
               double& moved) {
  const uint32_t n = m.n;
  const float* q = st.q.data();
  const uint8_t* sea = st.sea.data();
  for (uint32_t x = 0; x < n; ++x) {
    const size_t i = size_t{y} * n + x;
    const float* f = q + i * 4;
    float in0 = 0, in1 = 0, in2 = 0, in3 = 0;
    float s_in0 = 0, s_in1 = 0, s_in2 = 0, s_in3 = 0;
    if (x > 0) in0 = q[(i - 1) * 4 + 1], s_in0 = SedimentOut(s_in[i - 1], in0, w_in[i - 1]);
    if (x + 1 < n) in1 = q[(i + 1) * 4 + 0], s_in1 = SedimentOut(s_in[i + 1], in1, w_in[i + 1]);
    if (y > 0) in2 = q[(i - n) * 4 + 3], s_in2 = SedimentOut(s_in[i - n], in2, w_in[i - n]);
    if (y + 1 < n) in3 = q[(i + n) * 4 + 2], s_in3 = SedimentOut(s_in[i + n], in3, w_in[i + n]);
    const float sediment_in = (s_in0 + s_in1) + (s_in2 + s_in3);
    if (sea[i]) {
      lost += sediment_in;
      h_out[i] = h_in[i], w_out[i] = 0, s_out[i] = 0;
      continue;
    }
    const float w0 = w_in[i], s0 = s_in[i];
    const float out = (f[0] + f[1]) + (f[2] + f[3]);
    const float w1 = std::max(0.0f, (w0 - out) + ((in0 + in1) + (in2 + in3)));
    const float s_gone = (SedimentOut(s0, f[0], w0) + SedimentOut(s0, f[1], w0)) +
                         (SedimentOut(s0, f[2], w0) + SedimentOut(s0, f[3], w0));
    const float load = std::max(0.0f, s0 - s_gone) + sediment_in;

    // The speed from the flux through the point, over the mean depth. The capacity grows
    // with the speed, the slope and the depth (up to a grid step's worth): a sheet of rain
    // on a slope carries little, a river much.
    const float depth = std::max(m.wet_min, (w0 + w1) * 0.5f);
    const float qx = ((in0 - f[0]) + (f[1] - in1)) * 0.5f, qy = ((in2 - f[2]) + (f[3] - in3)) * 0.5f;
    const float ux = qx * m.dx / depth, uy = qy * m.dy / depth;
    const float speed = std::sqrt(std::min(Huge, ux * ux + uy * uy));
    // The slope's sine from the height differences across the point (one side at an edge).
    const float* hh = h_in;
    const size_t xa = x > 0 ? i - 1 : i, xb = x + 1 < n ? i + 1 : i;
    const size_t ya = y > 0 ? i - n : i, yb = y + 1 < n ? i + n : i;
    const float gx = std::min(Huge, hh[xb] - hh[xa]) * (xb - xa == 2 ? m.half_span_x : 2 * m.half_span_x);
    const float gy = std::min(Huge, hh[yb] - hh[ya]) * (yb - ya == 2 * size_t{n} ? m.half_span_y : 2 * m.half_span_y);
    const float g2 = std::min(Huge, gx * gx + gy * gy);
    const float tilt = std::max(m.tilt_min, std::sqrt(g2 / (1.0f + g2)));
    const float capacity = std::min(Huge, m.capacity * tilt * speed * std::min(w1, m.deep) * m.per_step);

    const float h0 = h_in[i];
    float h1, s1;
    if (capacity > load) {
      float take = m.erosion * (capacity - load);
      if (m.has_sea) take = std::min(take, std::max(0.0f, h0 - m.sea));
      h1 = h0 - take;
      const float taken = h0 - h1;  // what the ground really lost, after rounding
      s1 = load + taken;
      moved += taken;
    } else {
      h1 = h0 + m.deposition * (load - capacity);
      s1 = std::max(0.0f, load - (h1 - h0));
    }
    float w2 = w1 * m.keep_water;
    if (w2 < Tiny) w2 = 0;
    w2 += m.rain * RainShare(m.seed, step + 1, static_cast<uint32_t>(i));
    if (s1 < Tiny) s1 = 0;
    h_out[i] = h1, w_out[i] = w2, s_out[i] = s1;
    if (flow) flow[i] += std::sqrt(std::min(Huge, qx * qx + qy * qy));
  }
}

// What point i gives its four neighbours by weathering, into share[0..3].
inline void ThermalShares(const Model& m, const float* h, const uint8_t* sea, uint32_t x, uint32_t y, float share[4]) {
  const uint32_t n = m.n;
  const size_t i = size_t{y} * n + x;
  share[0] = share[1] = share[2] = share[3] = 0;
  if (sea[i]) return;
  const float hi = h[i];
  float e[4] = {0, 0, 0, 0};
  if (x > 0) e[0] = std::max(0.0f, std::min(Huge, hi - h[i - 1]) - m.talus_x);
  if (x + 1 < n) e[1] = std::max(0.0f, std::min(Huge, hi - h[i + 1]) - m.talus_x);
  if (y > 0) e[2] = std::max(0.0f, std::min(Huge, hi - h[i - n]) - m.talus_y);
  if (y + 1 < n) e[3] = std::max(0.0f, std::min(Huge, hi - h[i + n]) - m.talus_y);
  const float most = std::max(std::max(e[0], e[1]), std::max(e[2], e[3]));
  if (!(most > 0)) return;
  const float sum = (e[0] + e[1]) + (e[2] + e[3]);  // at least most, so above 0
  const float slide = m.thermal * most * 0.5f;
  for (int k = 0; k < 4; ++k) share[k] = slide * (e[k] / sum);
}

// Pass 3: weathering of rows [y0, y1) from h_in into h_out. shares holds three rows of
// the shares, computed once per row (the rows around the band twice, by both bands).
void Weather(const Model& m, const float* h_in, const uint8_t* sea, float* h_out, uint32_t y0, uint32_t y1,
             std::vector<float>& shares, double* lost, double* moved) {
  const uint32_t n = m.n;
  const size_t row = size_t{n} * 4;
  auto row_of = [&](uint32_t y) { return shares.data() + (y % 3) * row; };
  auto fill = [&](uint32_t y) {
    float* r = row_of(y);
    for (uint32_t x = 0; x < n; ++x) ThermalShares(m, h_in, sea, x, y, r + size_t{x} * 4);
  };
  if (y0 > 0) fill(y0 - 1);
  fill(y0);
  for (uint32_t y = y0; y < y1; ++y) {
    if (y + 1 < n) fill(y + 1);
    const float* mid = row_of(y);
    const float* below = y > 0 ? row_of(y - 1) : nullptr;
    const float* above = y + 1 < n ? row_of(y + 1) : nullptr;
    double& block_lost = lost[y / BlockRows];
    double& block_moved = moved[y / BlockRows];
    for (uint32_t x = 0; x < n; ++x) {
      const size_t i = size_t{y} * n + x;
      const float* own = mid + size_t{x} * 4;
      const float given = (own[0] + own[1]) + (own[2] + own[3]);
      const float got = ((x > 0 ? mid[(x - 1) * 4 + 1] : 0.0f) + (x + 1 < n ? mid[(x + 1) * 4 + 0] : 0.0f)) +
                        ((below ? below[x * 4 + 3] : 0.0f) + (above ? above[x * 4 + 2] : 0.0f));
      if (sea[i]) {
        block_lost += got;
        h_out[i] = h_in[i];
        continue;
      }
      block_moved += given;
      h_out[i] = h_in[i] + (got - given);
    }
  }
}

// Sums f(y) over the rows, per block and then the blocks in order.
template <typename RowSum>
double SumRows(uint32_t n, RowSum row_sum) {
  double total = 0;
  for (uint32_t b = 0; b * BlockRows < n; ++b) {
    double block = 0;
    for (uint32_t y = b * BlockRows; y < std::min(n, (b + 1) * BlockRows); ++y) block += row_sum(y);
    total += block;
  }
  return total;
}

double SumHeights(const float* h, uint32_t n) {
  return SumRows(n, [&](uint32_t y) {
    double row = 0;
    for (uint32_t x = 0; x < n; ++x) row += h[size_t{y} * n + x];
    return row;
  });
}

Model MakeModel(const ErosionGrid& grid, const ErosionSettings& s) {
  Model m;
  m.n = grid.side;
  const double dmin = std::min(grid.step_x, grid.step_y);
  m.gain_x = static_cast<float>(PipeGain * (dmin / grid.step_x) * (dmin / grid.step_x));
  m.gain_y = static_cast<float>(PipeGain * (dmin / grid.step_y) * (dmin / grid.step_y));
  m.dx = static_cast<float>(grid.step_x);
  m.dy = static_cast<float>(grid.step_y);
  m.half_span_x = static_cast<float>(0.5 / grid.step_x);
  m.half_span_y = static_cast<float>(0.5 / grid.step_y);
  m.talus_x = static_cast<float>(s.talus * grid.step_x);
  m.talus_y = static_cast<float>(s.talus * grid.step_y);
  m.rain = static_cast<float>(s.rain >= 0 ? s.rain : dmin / 100);
  m.erosion = static_cast<float>(s.erosion_rate);
  m.deposition = static_cast<float>(s.deposition_rate);
  m.keep_water = static_cast<float>(1 - s.evaporation);
  m.capacity = static_cast<float>(s.capacity);
  m.thermal = static_cast<float>(s.thermal_rate);
  m.wet_min = static_cast<float>(dmin * 1e-3);
  m.tilt_min = 0.05f;
  m.deep = static_cast<float>(dmin);
  m.per_step = static_cast<float>(1 / dmin);
  m.has_sea = grid.has_sea;
  m.sea = grid.sea_height;
  m.seed = s.seed;
  return m;
}

}  // namespace

uint32_t DefaultErosionSteps(uint32_t side) { return std::max<uint32_t>(64, side / 4); }

bool CheckErosionSettings(const ErosionSettings& s, std::string& why) {
  const struct {
    double value;
    double most;
    const char* what;
  } Checks[] = {
      {s.talus, 1e30, "the talus slope must be 0 or more"},
      {s.erosion_rate, 1, "the erosion rate must be from 0 to 1"},
      {s.deposition_rate, 1, "the deposition rate must be from 0 to 1"},
      {s.evaporation, 1, "the evaporation must be from 0 to 1"},
      {s.capacity, 1e30, "the sediment capacity must be 0 or more"},
      {s.thermal_rate, 1, "the weathering rate must be from 0 to 1"},
      {s.rain < 0 ? 0 : s.rain, 1e30, "the rain must be 0 or more"},
  };
  for (const auto& c : Checks)
    if (!(c.value >= 0 && c.value <= c.most)) {
      why = c.what;
      return false;
    }
  if (std::isnan(s.rain)) {
    why = "the rain must be 0 or more";
    return false;
  }
  if (s.threads < 1) {
    why = "the thread count must be 1 or more";
    return false;
  }
  return true;
}

ErosionReport ErodeGrid(const ErosionGrid& grid, const ErosionSettings& settings, ErosionFlow* flow_map,
                        const std::function<void(uint32_t done)>& progress) {
  const uint32_t n = grid.side;
  ErosionReport report;
  report.steps = settings.steps > 0 ? settings.steps : DefaultErosionSteps(n);
  if (n < 2) {
    report.steps = 0;
    return report;
  }
  const size_t points = size_t{n} * n;
  const uint32_t blocks = (n + BlockRows - 1) / BlockRows;
  const Model m = MakeModel(grid, settings);

  State st;
  for (int k = 0; k < 2; ++k) {
    st.h[k].resize(points);
    st.w[k].assign(points, 0.0f);
    st.s[k].assign(points, 0.0f);
  }
  st.q.assign(points * 4, 0.0f);
  st.sea.assign(points, 0);
  st.lost.assign(blocks, 0.0);
  st.moved.assign(blocks, 0.0);
  std::copy(grid.heights, grid.heights + points, st.h[0].begin());
  for (size_t i = 0; i < points; ++i) {
    st.sea[i] = grid.has_sea && grid.heights[i] <= grid.sea_height;
    if (!st.sea[i]) st.w[0][i] = m.rain * RainShare(m.seed, 0, static_cast<uint32_t>(i));
  }
  if (flow_map) {
    flow_map->flow.assign(points, 0.0f);
    st.flow = flow_map->flow.data();
  }
  report.terrain_before = SumHeights(st.h[0].data(), n);

  // The helpers are started first and wait until the team is known: a thread that cannot
  // start (no memory, a limit on processes) leaves the work to those that did, down to the
  // calling thread alone, which changes nothing in the result.
  const unsigned wanted = std::max(1u, std::min<unsigned>(settings.threads, blocks));
  unsigned threads = 1;
  std::optional<std::barrier<>> sync;
  std::mutex team_lock;
  std::condition_variable team_known;
  bool ready = false;
  auto band = [&](unsigned t) {
    // Thread t works on a fixed run of blocks; which thread does a block changes nothing
    // in the result, since every block is worked the same way.
    const uint32_t b0 = static_cast<uint32_t>(uint64_t{blocks} * t / threads);
    const uint32_t b1 = static_cast<uint32_t>(uint64_t{blocks} * (t + 1) / threads);
    const uint32_t y0 = b0 * BlockRows, y1 = std::min(n, b1 * BlockRows);
    std::vector<float> shares(size_t{n} * 4 * 3);
    for (uint32_t step = 0; step < report.steps; ++step) {
      const int a = step & 1, b = a ^ 1;
      for (uint32_t y = y0; y < y1; ++y)
        UpdateFluxes(m, st.h[0].data(), st.w[a].data(), st.sea.data(), st.q.data(), y);
      sync->arrive_and_wait();
      for (uint32_t y = y0; y < y1; ++y)
        MoveWater(m, st, st.h[0].data(), st.w[a].data(), st.s[a].data(), st.h[1].data(), st.w[b].data(),
                  st.s[b].data(), st.flow, step, y, st.lost[y / BlockRows], st.moved[y / BlockRows]);
      sync->arrive_and_wait();
      Weather(m, st.h[1].data(), st.sea.data(), st.h[0].data(), y0, y1, shares, st.lost.data(), st.moved.data());
      sync->arrive_and_wait();
      if (t == 0 && progress) progress(step + 1);
    }
  };
  auto helper = [&](unsigned t) {
    {
      std::unique_lock<std::mutex> hold(team_lock);
      team_known.wait(hold, [&] { return ready; });
    }
    band(t);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(wanted - 1);
    for (unsigned t = 1; t < wanted; ++t) helpers.emplace_back(helper, t);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  threads = static_cast<unsigned>(helpers.size()) + 1;
  report.bands = threads;
  sync.emplace(threads);
  {
    std::lock_guard<std::mutex> hold(team_lock);
    ready = true;
  }
  team_known.notify_all();
  band(0);
  for (auto& th : helpers) th.join();

  // The sediment still carried is laid down where it is.
  const float* s = st.s[report.steps & 1].data();
  for (size_t i = 0; i < points; ++i) grid.heights[i] = st.h[0][i] + s[i];
  report.terrain_after = SumHeights(grid.heights, n);
  for (uint32_t b = 0; b < blocks; ++b) report.lost_to_sea += st.lost[b], report.moved += st.moved[b];
  return report;
}
