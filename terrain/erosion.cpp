#include "erosion.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "thread_start.h"

namespace {

// Rows per block: the unit of the totals and of the work given to a thread. Fixed, so the
// totals are summed the same way whatever the thread count.
constexpr uint32_t BlockRows = 8;

// A step runs as 8-float vectors where the processor has them (AVX2), as 4-float ones
// elsewhere: the same operations on each float in the same order, so the same bits (no
// fused multiply-add is enabled, and the contraction is off). The row functions are
// inlined into each version of the step. Not under the sanitizers: the choice is made while
// the program is loaded, before their run-time is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define WideWhereAble __attribute__((target_clones("avx2", "default")))
#else
#define WideWhereAble
#endif
#define WithinStep inline __attribute__((always_inline))

// Pipe gain per step along the finer grid step: the flux to a neighbour grows by this much
// times the difference of the water surfaces. The explicit update is stable while the two
// gains together stay below 1; 0.25 each keeps a margin.
constexpr double PipeGain = 0.25;

// The depth, in grid steps, up to which the sediment capacity grows with the cube of the
// water's depth (beyond it, no more).
constexpr double DeepSteps = 8;
// Ground under more water than this share of the grid step does not slide: screes form on
// dry slopes, and under the water its own erosion and deposition shape the bed.
constexpr double DryShare = 0.25;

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
  float per_deep2 = 0;               // 1 / deep^2
  float dry = 0;                     // deepest water the ground under it still slides in
  float per_step = 0;                // 1 / the grid step
  bool has_sea = false;
  float sea = 0;
  float no_sea_room = 0;             // Huge without a sea: no limit to the erosion
  float floor = 0;                   // the lowest height a step leaves: the sea, or none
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

// The rain's share at a point in a step: 0 to 2 (mean 1), in steps of 2^-23. key is
// StepKey(seed, step), mixed once per step; the point's bits are a 32-bit mix of it.
inline uint64_t StepKey(uint32_t seed, uint32_t step) { return MixBits((uint64_t{seed} << 32) | step); }
inline float RainShare(uint64_t key, uint32_t point) {
  uint32_t z = (point ^ static_cast<uint32_t>(key)) * 0x9E3779B1u;
  z ^= z >> 16;
  z *= 0x7FEB352Du;
  z ^= z >> 15;
  z ^= static_cast<uint32_t>(key >> 32);
  z *= 0x846CA68Bu;
  z ^= z >> 16;
  return static_cast<float>(static_cast<int32_t>(z >> 8)) * (1.0f / 8388608.0f);  // 24 bits: exact
}

// Steps fused into one pass over memory: within a band, step t + 1 follows step t a few
// rows behind (a wavefront), so each point's state is read and written once per pass. The
// rows of the steps before the last are kept in the band's own short rings; each step
// covers two rows more on either side of the band than the step after it, computed the
// same way as the neighbour computes them, so no band reads what another writes in the pass.
constexpr uint32_t FusedSteps = 4;
// Rows of the pipes a band updates beyond its own on either side: two per fused step
// before the last, and the one row every step needs.
constexpr uint32_t HaloRows = 2 * FusedSteps - 1;
// The halo rows come from the next band alone, and every band but the last has a block.
static_assert(HaloRows <= BlockRows, "a band's halo reaches past its neighbour");
// Rows of a step's results kept in a ring for the step after it. Running side by side, the
// next step reads from four rows behind the newest; near a band's end, where the steps
// before have no more rows to wait for, a step writes no row that would drop one the next
// step has still to read (see ErodeBand).
constexpr uint32_t RingRows = 8;

// The shared arrays of one run, read from one buffer and written to the other each pass,
// first written by the band that owns the rows (in parallel, the memory's first touch).
// edges[p & 1] holds what pass p left in each band's first and last HaloRows rows of
// pipes, for the neighbours' next pass.
struct State {
  std::unique_ptr<float[]> h[2], w[2], s[2];
  std::unique_ptr<uint8_t[]> sea;  // 1 on the sea
  std::vector<double> lost, moved;  // per block of rows
  std::vector<double> before, after;  // the heights' sum per block of rows
  std::unique_ptr<float[]> edges[2];
  float* flow = nullptr;
};

// An array left as the allocation gives it (touched first by whoever writes it first).
template <typename T>
std::unique_ptr<T[]> Unfilled(size_t count) {
  return std::unique_ptr<T[]>(new T[count]);
}

// Rows of one quantity: row y at base + (y & mask) * pitch (the whole grid, or a ring).
struct Plane {
  float* base = nullptr;
  size_t pitch = 0;
  uint32_t mask = 0;
};

inline float* RowAt(const Plane& p, uint32_t y) { return p.base + size_t{y & p.mask} * p.pitch; }

// The heights, the water and the sediment a step reads or writes.
struct Layer {
  Plane h, w, s;
};

// A band's own rows [y0, y1). The pipes of its rows and of HaloRows rows on either side
// (updated by both bands the same way, to the same bits; refreshed from the neighbours'
// edges before each pass, as the outer ones lag behind), as four fluxes per point (to -X, +X, -Y, +Y), one
// run of side floats each per row. Per fused step: three rows of the sediment's
// concentration and of the weathering's share per unit of excess, and (for all but the
// last) a ring of its results. The sums of the row being moved, and each own row's totals
// per fused step, added to the blocks' totals after the pass in the order of the steps.
struct Band {
  uint32_t y0 = 0, y1 = 0;
  uint32_t first = 0, last = 0;  // the rows held in q: [first, last)
  std::vector<float> q;
  std::vector<float> c, r;   // per fused step, rows y % 3
  std::vector<float> ring;   // per fused step but the last: h, w, s of RingRows rows
  std::vector<float> lost, moved, flux;  // per point of the row being moved
  std::vector<double> row_lost, row_moved;  // per fused step and own row
};

// The pipes of one row: four pointers into a band's q.
struct Pipes {
  float *l, *r, *d, *u;
};

// The floats between one run of a band's rows and the next: a gap after each run, so
// that the compiler's overlap test before its vector loops sees the runs apart.
inline size_t Pitch(uint32_t n) { return size_t{n} + 64; }

inline Pipes PipesOf(Band& band, uint32_t n, uint32_t y) {
  const size_t pitch = Pitch(n);
  float* p = band.q.data() + size_t{y - band.first} * pitch * 4;
  return {p, p + pitch, p + 2 * pitch, p + 3 * pitch};
}

// The excess of the height step from a point to a neighbour over the talus step, times
// keep: 1 with the neighbour, 0 without (the excess is finite). No branch in the loops.
inline float Excess(float keep, float from, float to, float talus) {
  return std::max(0.0f, std::min(Huge, from - to) - talus) * keep;
}

// Pass over a row before its water moves: the pipes' fluxes from the water surfaces,
// scaled down where they would take more than the point holds; the sediment's
// concentration (the sediment through a pipe is it times the flux, the same product on
// both sides); and the weathering's share per unit of excess, so that what a point gives
// a lower neighbour is that share times the excess of the height step over the talus.
template <bool Water, bool Wear>
WithinStep void PrepareRow(const Model& m, const Layer& in, const uint8_t* sea, uint32_t y, Pipes q, float* c,
                           float* r) {
  const uint32_t n = m.n;
  const size_t o = size_t{y} * n;
  const float *hm = RowAt(in.h, y), *wm = RowAt(in.w, y), *sm = RowAt(in.s, y);
  const uint8_t* seam = sea + o;
  const bool has_d = y > 0, has_u = y + 1 < n;
  const float *hd = has_d ? RowAt(in.h, y - 1) : hm, *hu = has_u ? RowAt(in.h, y + 1) : hm;
  const float *wd = has_d ? RowAt(in.w, y - 1) : wm, *wu = has_u ? RowAt(in.w, y + 1) : wm;
  const float keep_d = has_d ? 1.0f : 0.0f, keep_u = has_u ? 1.0f : 0.0f;
  auto point = [&](uint32_t x, uint32_t xl, uint32_t xr, bool has_l, bool has_r) __attribute__((always_inline)) {
    // Every value is loaded whether used or not, and chosen after: a loop without branches.
    const float hi = hm[x], wi = wm[x], hl = hm[xl], hr = hm[xr], hdx = hd[x], hux = hu[x];
    const bool on_sea = seam[x] != 0;
    if constexpr (Water) {
      const float wl = wm[xl], wr = wm[xr], wdx = wd[x], wux = wu[x];
      const float ql = q.l[x], qr = q.r[x], qd = q.d[x], qu = q.u[x], sx = sm[x];
      const float surface = hi + wi;
      auto pipe = [&](float old, float gain, float hj, float wj) {
        return std::min(Huge, std::max(0.0f, old + gain * std::min(Huge, surface - (hj + wj))));
      };
      const float p0 = pipe(ql, m.gain_x, hl, wl), p1 = pipe(qr, m.gain_x, hr, wr);
      const float p2 = pipe(qd, m.gain_y, hdx, wdx), p3 = pipe(qu, m.gain_y, hux, wux);
      const float f0 = has_l ? p0 : 0.0f, f1 = has_r ? p1 : 0.0f, f2 = p2 * keep_d, f3 = p3 * keep_u;
      const float sum = (f0 + f1) + (f2 + f3);
      // Scaled by w / sum where sum > w, by w / w = 1 elsewhere; never 0 / 0.
      const float k = wi / std::max(std::max(sum, wi), Tiny);
      q.l[x] = on_sea ? 0.0f : f0 * k;
      q.r[x] = on_sea ? 0.0f : f1 * k;
      q.d[x] = on_sea ? 0.0f : f2 * k;
      q.u[x] = on_sea ? 0.0f : f3 * k;
      // At most s / w, so what the pipes take (at most w) carries at most s.
      const float conc = std::min(Huge, sx / std::max(wi, Tiny));
      c[x] = ((wi > 0) & !on_sea) ? conc : 0.0f;
    }
    if constexpr (Wear) {
      const float e0 = Excess(has_l ? 1.0f : 0.0f, hi, hl, m.talus_x), e1 = Excess(has_r ? 1.0f : 0.0f, hi, hr, m.talus_x);
      const float e2 = Excess(keep_d, hi, hdx, m.talus_y), e3 = Excess(keep_u, hi, hux, m.talus_y);
      const float most = std::max(std::max(e0, e1), std::max(e2, e3));
      const float sum = (e0 + e1) + (e2 + e3);  // at least most: the shares give at most half of it
      const float share = (m.thermal * most * 0.5f) / std::max(sum, Tiny);
      r[x] = (on_sea || wi > m.dry) ? 0.0f : share;
    }
  };
  point(0, 0, 1, false, true);
  for (uint32_t x = 1; x + 1 < n; ++x) point(x, x - 1, x + 1, true, true);
  point(n - 1, n - 2, n - 1, true, false);
}

// Sums a row's values per point into the block's total: eight running sums in double,
// added in a fixed order.
WithinStep double SumRow(const float* v, uint32_t n) {
  double lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t x = 0;
  for (; x + 8 <= n; x += 8)
    for (int j = 0; j < 8; ++j) lane[j] += v[x + j];
  for (int j = 0; x < n; ++x, ++j) lane[j] += v[x];
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

// The water and its sediment move along the pipes; the ground is eroded where the load is
// below the capacity and raised where it is above; the material steeper than the talus
// slides to its lower neighbours; then evaporation and the next step's rain. Reads the
// prepared rows y - 1 to y + 1 (c3 and r3: three rows each, y % 3) and in's rows y - 1 to
// y + 1; writes out's row y and the row's sums (lost and moved); adds the row's flux to
// flow when given. Without water, the water and the sediment (0 throughout) are not written.
template <bool Water, bool Wear>
WithinStep void MoveRow(const Model& m, const Layer& in, const Layer& out, const uint8_t* sea, float* flow,
                        uint64_t rain_key, uint32_t y, Band& band, const float* c3, const float* r3, double& lost,
                        double& moved) {
  const uint32_t n = m.n;
  const size_t o = size_t{y} * n;
  const float *hm = RowAt(in.h, y), *wm = RowAt(in.w, y), *sm = RowAt(in.s, y);
  float *h_out = RowAt(out.h, y), *w_out = RowAt(out.w, y), *s_out = RowAt(out.s, y);
  const uint8_t* seam = sea + o;
  const bool has_d = y > 0, has_u = y + 1 < n;
  const float *hd = has_d ? RowAt(in.h, y - 1) : hm, *hu = has_u ? RowAt(in.h, y + 1) : hm;
  const Pipes qm = PipesOf(band, n, y), qd = has_d ? PipesOf(band, n, y - 1) : qm,
              qu = has_u ? PipesOf(band, n, y + 1) : qm;
  const size_t row = Pitch(n);
  const float* cm = c3 + (y % 3) * row;
  const float* cd = has_d ? c3 + ((y + 2) % 3) * row : cm;
  const float* cu = has_u ? c3 + ((y + 1) % 3) * row : cm;
  const float* rm = r3 + (y % 3) * row;
  const float* rd = has_d ? r3 + ((y + 2) % 3) * row : rm;
  const float* ru = has_u ? r3 + ((y + 1) % 3) * row : rm;
  const float span_y = has_d && has_u ? m.half_span_y : 2 * m.half_span_y;
  const float keep_d = has_d ? 1.0f : 0.0f, keep_u = has_u ? 1.0f : 0.0f;
  float *lost_at = band.lost.data(), *moved_at = band.moved.data(), *flux_at = band.flux.data();
  const uint32_t first_point = static_cast<uint32_t>(o);
  // Read once: a float read through m inside the loop may alias the rows it writes, and the
  // loop then loses its vectors (3.5 times slower).
  const float floor = m.floor;
  auto point = [&](uint32_t x, uint32_t xl, uint32_t xr, bool has_l, bool has_r) __attribute__((always_inline)) {
    // Every value is loaded whether used or not, and chosen after: a loop without branches.
    const float h0 = hm[x], hl = hm[xl], hr = hm[xr], hdx = hd[x], hux = hu[x];
    const bool on_sea = seam[x] != 0;
    float h1 = h0, w2 = 0, s1 = 0, lost_here = 0, moved_here = 0, flux_here = 0;
    // What slides to the lower neighbours and from the higher ones this step: known first,
    // so that the water takes no more than leaves the point at the sea after the slide.
    float given = 0, got = 0;
    if constexpr (Wear) {
      const float r0 = rm[x], rl = rm[xl], rr = rm[xr], rdx = rd[x], rux = ru[x];
      given = (r0 * Excess(has_l ? 1.0f : 0.0f, h0, hl, m.talus_x) + r0 * Excess(has_r ? 1.0f : 0.0f, h0, hr, m.talus_x)) +
              (r0 * Excess(keep_d, h0, hdx, m.talus_y) + r0 * Excess(keep_u, h0, hux, m.talus_y));
      got = (rl * Excess(has_l ? 1.0f : 0.0f, hl, h0, m.talus_x) + rr * Excess(has_r ? 1.0f : 0.0f, hr, h0, m.talus_x)) +
            (rdx * Excess(keep_d, hdx, h0, m.talus_y) + rux * Excess(keep_u, hux, h0, m.talus_y));
    }
    if constexpr (Water) {
      const float w0 = wm[x], s0 = sm[x];
      const float f0 = qm.l[x], f1 = qm.r[x], f2 = qm.d[x], f3 = qm.u[x];
      const float from_l = qm.r[xl], from_r = qm.l[xr], from_d = qd.u[x], from_u = qu.d[x];
      const float in0 = has_l ? from_l : 0.0f, in1 = has_r ? from_r : 0.0f;
      const float in2 = from_d * keep_d, in3 = from_u * keep_u;  // a flux is finite, so 0 without the row
      const float sediment_in = (cm[xl] * in0 + cm[xr] * in1) + (cd[x] * in2 + cu[x] * in3);
      const float c0 = cm[x];
      const float out = (f0 + f1) + (f2 + f3);
      const float w1 = std::max(0.0f, (w0 - out) + ((in0 + in1) + (in2 + in3)));
      const float s_gone = (c0 * f0 + c0 * f1) + (c0 * f2 + c0 * f3);
      const float load = std::max(0.0f, s0 - s_gone) + sediment_in;

      // The speed from the flux through the point, over the mean depth. The capacity grows
      // with the speed, the slope and the cube of the depth (up to DeepSteps grid steps'
      // worth): a sheet of rain on a slope carries little, a river much, so that the water
      // gathering in a valley cuts it deeper.
      const float depth = std::max(m.wet_min, (w0 + w1) * 0.5f);
      const float qx = ((in0 - f0) + (f1 - in1)) * 0.5f, qy = ((in2 - f2) + (f3 - in3)) * 0.5f;
      const float per_depth = 1.0f / depth;
      const float ux = qx * m.dx * per_depth, uy = qy * m.dy * per_depth;
      const float speed = std::sqrt(std::min(Huge, ux * ux + uy * uy));
      // The slope's sine from the height differences across the point (one side at an edge).
      const float span_x = has_l && has_r ? m.half_span_x : 2 * m.half_span_x;
      const float gx = std::min(Huge, hr - hl) * span_x;
      const float gy = std::min(Huge, hux - hdx) * span_y;
      const float g2 = std::min(Huge, gx * gx + gy * gy);
      const float tilt = std::max(m.tilt_min, std::sqrt(g2 / (1.0f + g2)));
      const float held = std::min(w1, m.deep);
      const float deep_share = ((held * held) * held) * m.per_deep2;
      const float capacity = std::min(Huge, m.capacity * tilt * speed * deep_share * m.per_step);

      float take = m.erosion * (capacity - load);
      take = std::min(take, std::max(0.0f, (h0 - given) - m.sea) + m.no_sea_room);  // take is at most Huge
      const float cut = h0 - take;
      const float taken = h0 - cut;  // what the ground really lost, after rounding
      const float laid = h0 + m.deposition * (load - capacity);
      const bool erodes = capacity > load;
      h1 = erodes ? cut : laid;
      s1 = erodes ? load + taken : std::max(0.0f, load - (laid - h0));
      moved_here = erodes ? taken : 0.0f;
      float kept = w1 * m.keep_water;
      kept = kept < Tiny ? 0.0f : kept;
      w2 = kept + m.rain * RainShare(rain_key, first_point + x);
      s1 = s1 < Tiny ? 0.0f : s1;
      flux_here = std::sqrt(std::min(Huge, qx * qx + qy * qy));
      lost_here = sediment_in;
    }
    if constexpr (Wear) {
      h1 = h1 + (got - given);
      lost_here = lost_here + got;
      moved_here = moved_here + given;
    }
    // The last rounding of a cut to the sea never below it. The slide alone gives at most
    // half the step to the lowest neighbour, so it leaves the point above that neighbour.
    h_out[x] = on_sea ? h0 : Water ? std::max(h1, floor) : h1;
    if constexpr (Water) {
      w_out[x] = on_sea ? 0.0f : w2;
      s_out[x] = on_sea ? 0.0f : s1;
    }
    lost_at[x] = on_sea ? lost_here : 0.0f;
    moved_at[x] = on_sea ? 0.0f : moved_here;
    flux_at[x] = on_sea ? 0.0f : flux_here;
  };
  point(0, 0, 1, false, true);
  for (uint32_t x = 1; x + 1 < n; ++x) point(x, x - 1, x + 1, true, true);
  point(n - 1, n - 2, n - 1, true, false);
  lost = SumRow(lost_at, n);
  moved = SumRow(moved_at, n);
  if (Water && flow)
    for (uint32_t x = 0; x < n; ++x) flow[o + x] += flux_at[x];
}

// One pass of `levels` steps (from `step`) over the band's rows: reads `in` (the whole
// grid as the step before left it), writes `out` for the band's own rows, the steps before
// the last into the band's rings. Step j of the pass moves the own rows and 2 (levels - 1 -
// j) more on either side; each row is prepared one row ahead of its water's move (and the
// row either side of what is moved, into the band's own pipes). A step moves row y once the
// step before it has moved row y + 2 (or its last); it then reads that step's rows y - 1 to
// y + 2 and its pipes' row y + 1, which the step before has finished with. The own rows'
// sums are kept per step and row, their flux added to flow step by step.
template <bool Water, bool Wear>
WideWhereAble void ErodeBand(const Model& m, const Layer& in, const Layer& out, const uint8_t* sea, float* flow,
                             uint32_t step, uint32_t levels, Band& band) {
  const uint32_t n = m.n;
  const size_t row = Pitch(n);
  struct Level {
    Layer in, out;
    uint64_t key = 0;
    uint32_t from = 0, to = 0, next = 0;  // rows moved: [from, to); the next to move
    float *c = nullptr, *r = nullptr;
    double *lost = nullptr, *moved = nullptr;
  } level[FusedSteps];
  const uint32_t own = band.y1 - band.y0;
  for (uint32_t j = 0; j < levels; ++j) {
    Level& l = level[j];
    const uint32_t reach = 2 * (levels - 1 - j);
    l.from = band.y0 > reach ? band.y0 - reach : 0;
    l.to = std::min(n, band.y1 + reach);
    l.next = l.from;
    l.key = StepKey(m.seed, step + j + 1);
    l.c = band.c.data() + size_t{j} * 3 * row;
    l.r = band.r.data() + size_t{j} * 3 * row;
    l.lost = band.row_lost.data() + size_t{j} * own;
    l.moved = band.row_moved.data() + size_t{j} * own;
    l.in = j == 0 ? in : level[j - 1].out;
    if (j + 1 == levels) {
      l.out = out;
    } else {
      float* ring = band.ring.data() + size_t{j} * 3 * RingRows * row;
      l.out = {{ring, row, RingRows - 1}, {ring + RingRows * row, row, RingRows - 1},
               {ring + 2 * RingRows * row, row, RingRows - 1}};
    }
  }
  auto prepare = [&](Level& l, uint32_t y) __attribute__((always_inline)) {
    PrepareRow<Water, Wear>(m, l.in, sea, y, PipesOf(band, n, y), l.c + (y % 3) * row, l.r + (y % 3) * row);
  };
  auto advance = [&](Level& l) __attribute__((always_inline)) {
    const uint32_t y = l.next++;
    if (y == l.from) {
      if (y > 0) prepare(l, y - 1);
      prepare(l, y);
    }
    if (y + 1 < n && y + 1 <= l.to) prepare(l, y + 1);
    double lost = 0, moved = 0;
    const bool mine = y >= band.y0 && y < band.y1;
    MoveRow<Water, Wear>(m, l.in, l.out, sea, mine ? flow : nullptr, l.key, y, band, l.c, l.r, lost, moved);
    if (mine) l.lost[y - band.y0] = lost, l.moved[y - band.y0] = moved;
  };
  // The oldest row of the step before that a step has still to read: the row before the
  // one it moves next, or two before its first when it has not begun.
  auto oldest_read = [](const Level& l) {
    return l.next != l.from ? l.next - 1 : l.from >= 2 ? l.from - 2 : 0;
  };
  // A step moves its next row once the step before has moved the rows that reads, and only
  // if its ring still holds what the step after it has to read: in a last band of seven
  // rows the first step ends before the last has begun, and the step before the last would
  // otherwise run on to the band's end over rows the last has not read.
  auto may_advance = [&](uint32_t j) {
    const Level& l = level[j];
    if (l.next >= l.to || (j > 0 && level[j - 1].next < std::min(l.next + 3, n))) return false;
    if (j + 1 == levels) return true;
    const Level& after = level[j + 1];
    return after.next >= after.to || l.next < oldest_read(after) + RingRows;
  };
  while (level[levels - 1].next < level[levels - 1].to) {
    if (may_advance(0)) advance(level[0]);
    for (uint32_t j = 1; j < levels; ++j)
      while (may_advance(j)) advance(level[j]);
  }
}

// Sums the heights of the block's rows [y0, y1), row by row.
double SumBlock(const float* h, uint32_t n, uint32_t y0, uint32_t y1) {
  double block = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    double row = 0;
    for (uint32_t x = 0; x < n; ++x) row += h[size_t{y} * n + x];
    block += row;
  }
  return block;
}

Model MakeModel(const HeightGrid& grid, const ErosionSettings& s) {
  Model m;
  m.n = grid.cols;
  const double dmin = std::min(grid.step_x, grid.step_y);
  m.gain_x = static_cast<float>(PipeGain * (dmin / grid.step_x) * (dmin / grid.step_x));
  m.gain_y = static_cast<float>(PipeGain * (dmin / grid.step_y) * (dmin / grid.step_y));
  m.dx = static_cast<float>(grid.step_x);
  m.dy = static_cast<float>(grid.step_y);
  m.half_span_x = static_cast<float>(0.5 / grid.step_x);
  m.half_span_y = static_cast<float>(0.5 / grid.step_y);
  m.talus_x = static_cast<float>(s.talus * grid.step_x);
  m.talus_y = static_cast<float>(s.talus * grid.step_y);
  m.rain = static_cast<float>(s.rain >= 0 ? s.rain : dmin / 50);
  m.erosion = static_cast<float>(s.erosion_rate);
  m.deposition = static_cast<float>(s.deposition_rate);
  m.keep_water = static_cast<float>(1 - s.evaporation);
  m.capacity = static_cast<float>(s.capacity);
  m.thermal = static_cast<float>(s.thermal_rate);
  m.wet_min = static_cast<float>(dmin * 1e-3);
  m.tilt_min = 0.05f;
  m.deep = static_cast<float>(dmin * DeepSteps);
  m.per_deep2 = static_cast<float>(1 / ((dmin * DeepSteps) * (dmin * DeepSteps)));
  m.dry = static_cast<float>(dmin * DryShare);
  m.per_step = static_cast<float>(1 / dmin);
  m.has_sea = grid.has_sea;
  m.sea = grid.has_sea ? grid.sea_height : 0.0f;
  m.no_sea_room = grid.has_sea ? 0.0f : Huge;
  m.floor = grid.has_sea ? grid.sea_height : std::numeric_limits<float>::lowest();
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

ErosionReport ErodeGrid(HeightGrid& grid, const ErosionSettings& settings, ErosionFlow* flow_map,
                        const std::function<void(uint32_t done)>& progress,
                        const std::function<void(const float* heights)>& look) {
  const uint32_t n = grid.cols;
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
    st.h[k] = Unfilled<float>(points);
    st.w[k] = Unfilled<float>(points);
    st.s[k] = Unfilled<float>(points);
  }
  st.sea = Unfilled<uint8_t>(points);
  st.lost.assign(blocks, 0.0);
  st.moved.assign(blocks, 0.0);
  st.before.assign(blocks, 0.0);
  st.after.assign(blocks, 0.0);
  // Read only from the second pass on, after the first has written them; for as many bands
  // as could be.
  const unsigned wanted = std::max(1u, std::min<unsigned>(settings.threads, blocks));
  for (auto& edges : st.edges) edges = Unfilled<float>(size_t{wanted} * 2 * HaloRows * Pitch(n) * 4);
  if (flow_map) {
    flow_map->flow.assign(points, 0.0f);
    st.flow = flow_map->flow.data();
  }
  // The heights shown to look between passes: the pass's output is only read by the next
  // pass, so thread 0 may add them up while the others go on.
  std::vector<float> seen(look ? points : 0);

  // The helpers are started first and wait until the team is known: a thread that cannot
  // start (no memory, a limit on processes) leaves the work to those that did, down to the
  // calling thread alone, which changes nothing in the result.
  // A band that cannot have its own arrays marks its slot; after the first barrier every
  // band sees the marks and the team stops, and the call throws std::bad_alloc with the
  // grid as it was.
  std::vector<uint8_t> short_of_memory(wanted, 0);
  bool abandoned = false;  // no barrier for the team: the helpers return at once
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
    const size_t row = Pitch(n);
    Band own;
    own.y0 = b0 * BlockRows, own.y1 = std::min(n, b1 * BlockRows);
    own.first = own.y0 > HaloRows ? own.y0 - HaloRows : 0;
    own.last = std::min(n, own.y1 + HaloRows);
    try {
      own.q.assign(size_t{own.last - own.first} * row * 4, 0.0f);
      own.c.assign(row * 3 * FusedSteps, 0.0f);
      own.r.assign(row * 3 * FusedSteps, 0.0f);
      own.ring.assign(row * 3 * RingRows * (FusedSteps - 1), 0.0f);
      own.lost.assign(n, 0.0f);
      own.moved.assign(n, 0.0f);
      own.flux.assign(n, 0.0f);
      own.row_lost.assign(size_t{own.y1 - own.y0} * FusedSteps, 0.0);
      own.row_moved.assign(size_t{own.y1 - own.y0} * FusedSteps, 0.0);
    } catch (const std::bad_alloc&) {
      short_of_memory[t] = 1;
    }
    // A band's edges: its first HaloRows own rows of pipes, then its last HaloRows (a band
    // shorter than that, only ever the last, keeps all its rows in both).
    const size_t edge_rows = size_t{2} * HaloRows;
    auto edge_row = [&](int buffer, unsigned band_of, uint32_t slot) {
      return st.edges[buffer].get() + (band_of * edge_rows + slot) * row * 4;
    };
    auto q_row = [&](uint32_t y) { return own.q.data() + size_t{y - own.first} * row * 4; };
    // The own rows' start: the heights, the sea, the first rain; no sediment yet. The
    // second buffer's heights are all written by the first pass before they are read.
    const uint64_t first_rain = StepKey(m.seed, 0);
    for (size_t i = size_t{own.y0} * n; i < size_t{own.y1} * n; ++i) {
      st.h[0][i] = grid.heights[i];
      st.sea[i] = grid.has_sea && grid.heights[i] <= grid.sea_height;
      st.w[0][i] = st.sea[i] ? 0.0f : m.rain * RainShare(first_rain, static_cast<uint32_t>(i));
      st.w[1][i] = st.s[0][i] = st.s[1][i] = 0.0f;
    }
    for (uint32_t b = b0; b < b1; ++b)
      st.before[b] = SumBlock(st.h[0].get(), n, b * BlockRows, std::min(n, (b + 1) * BlockRows));
    sync->arrive_and_wait();
    if (std::find(short_of_memory.begin(), short_of_memory.begin() + threads, 1) != short_of_memory.begin() + threads)
      return;
    const bool water = m.rain > 0, wear = m.thermal > 0;
    uint32_t pass = 0;
    for (uint32_t step = 0; step < report.steps; ++pass) {
      const int a = pass & 1;
      const uint32_t levels = std::min(FusedSteps, report.steps - step);
      if (pass > 0) {  // the pipes beyond the own rows as the neighbours left them
        for (uint32_t y = own.first; y < own.y0; ++y)
          std::copy_n(edge_row(a ^ 1, t - 1, HaloRows + (y + HaloRows - own.y0)), row * 4, q_row(y));
        for (uint32_t y = own.y1; y < own.last; ++y)
          std::copy_n(edge_row(a ^ 1, t + 1, y - own.y1), row * 4, q_row(y));
      }
      const Layer in = {{st.h[a].get(), n, ~0u}, {st.w[a].get(), n, ~0u}, {st.s[a].get(), n, ~0u}};
      const Layer out = {{st.h[a ^ 1].get(), n, ~0u}, {st.w[a ^ 1].get(), n, ~0u}, {st.s[a ^ 1].get(), n, ~0u}};
      if (water && wear)
        ErodeBand<true, true>(m, in, out, st.sea.get(), st.flow, step, levels, own);
      else if (water)
        ErodeBand<true, false>(m, in, out, st.sea.get(), st.flow, step, levels, own);
      else  // no water ever, so only the weathering (which at a rate of 0 moves nothing)
        ErodeBand<false, true>(m, in, out, st.sea.get(), st.flow, step, levels, own);
      for (uint32_t y = own.y0; y < std::min(own.y1, own.y0 + HaloRows); ++y)
        std::copy_n(q_row(y), row * 4, edge_row(a, t, y - own.y0));
      for (uint32_t y = std::max(own.y0, own.y1 - std::min(own.y1, HaloRows)); y < own.y1; ++y)
        std::copy_n(q_row(y), row * 4, edge_row(a, t, HaloRows + (y + HaloRows - own.y1)));
      // The blocks' totals: step by step, each step's rows in order.
      const uint32_t rows = own.y1 - own.y0;
      for (uint32_t b = b0; b < b1; ++b)
        for (uint32_t j = 0; j < levels; ++j)
          for (uint32_t y = b * BlockRows; y < std::min(own.y1, (b + 1) * BlockRows); ++y) {
            st.lost[b] += own.row_lost[j * rows + (y - own.y0)];
            st.moved[b] += own.row_moved[j * rows + (y - own.y0)];
          }
      sync->arrive_and_wait();
      for (uint32_t j = 0; j < levels; ++j) {
        if (t == 0 && look && j + 1 == levels) {
          for (size_t i = 0; i < points; ++i) seen[i] = st.h[a ^ 1][i] + st.s[a ^ 1][i];
          look(seen.data());
        }
        if (t == 0 && progress) progress(step + j + 1);
      }
      step += levels;
    }
    // The sediment still carried is laid down where it is.
    const int last = pass & 1;
    for (size_t i = size_t{own.y0} * n; i < size_t{own.y1} * n; ++i) grid.heights[i] = st.h[last][i] + st.s[last][i];
    for (uint32_t b = b0; b < b1; ++b)
      st.after[b] = SumBlock(grid.heights.data(), n, b * BlockRows, std::min(n, (b + 1) * BlockRows));
  };
  auto helper = [&](unsigned t) {
    {
      std::unique_lock<std::mutex> hold(team_lock);
      team_known.wait(hold, [&] { return ready; });
    }
    if (!abandoned) band(t);
  };
  std::vector<std::thread> helpers;
  threads = StartHelperThreads(helpers, wanted - 1, helper) + 1;
  report.bands = threads;
  try {
    sync.emplace(threads);
  } catch (const std::bad_alloc&) {
    abandoned = true;
  }
  {
    std::lock_guard<std::mutex> hold(team_lock);
    ready = true;
  }
  team_known.notify_all();
  if (!abandoned) band(0);
  for (auto& th : helpers) th.join();
  if (abandoned || std::find(short_of_memory.begin(), short_of_memory.end(), 1) != short_of_memory.end())
    throw std::bad_alloc();

  for (uint32_t b = 0; b < blocks; ++b) {
    report.terrain_before += st.before[b], report.terrain_after += st.after[b];
    report.lost_to_sea += st.lost[b], report.moved += st.moved[b];
  }
  return report;
}
