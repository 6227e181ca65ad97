#include "erosion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "grid_bands.h"
#include "pipe_rows.h"

namespace {

// Rows per block: the unit of the totals and of the work given to a thread. Fixed, so the
// totals are summed the same way whatever the thread count.
constexpr uint32_t BlockRows = PipeBlockRows;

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

// The model's settings as the kernels use them (pipe_rows.h).
using Model = PipeModel;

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
constexpr uint32_t FusedSteps = PipePassSteps;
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
struct State {
  std::unique_ptr<float[]> h[2], w[2], s[2];
  std::unique_ptr<uint8_t[]> sea;  // 1 on the sea
  std::vector<double> lost, moved;  // per block of rows
  std::vector<double> before, after;  // the heights' sum per block of rows
  float* flow = nullptr;
};

// An array left as the allocation gives it (touched first by whoever writes it first).
template <typename T>
std::unique_ptr<T[]> Unfilled(size_t count) {
  return std::unique_ptr<T[]>(new T[count]);
}

// Rows of one quantity: row y at base + ((y - first) & mask) * pitch (the whole grid, the
// rows a band holds from first on, or a ring).
struct Plane {
  float* base = nullptr;
  size_t pitch = 0;
  uint32_t mask = 0;
  uint32_t first = 0;
};

inline float* RowAt(const Plane& p, uint32_t y) { return p.base + size_t{(y - p.first) & p.mask} * p.pitch; }

// The sea mask's rows from first on, n a row.
struct SeaRows {
  const uint8_t* base = nullptr;
  uint32_t first = 0;
};

inline const uint8_t* SeaRow(const SeaRows& sea, uint32_t y, uint32_t n) {
  return sea.base + size_t{y - sea.first} * n;
}

// The heights, the water and the sediment a step reads or writes.
struct Layer {
  Plane h, w, s;
};

// A band's own rows [y0, y1). The pipes of its rows and of HaloRows rows on either side
// (updated by both bands the same way, to the same bits; refreshed from the neighbours'
// edges before each pass, as the outer ones lag behind), as four fluxes per point (to -X, +X, -Y, +Y), one
// run of cols floats each per row. Per fused step: three rows of the sediment's
// concentration and of the weathering's share per unit of excess, and (for all but the
// last) a ring of its results. The sums of the row being moved, and each own row's totals
// per fused step, added to the blocks' totals after the pass in the order of the steps.
// The arrays are PipeBandWork's: q; c and r per fused step, rows y % 3; ring per fused step
// but the last, h, w, s of RingRows rows; lost, moved and flux per point of the row being
// moved; row_lost and row_moved per fused step and own row.
struct Band : PipeBandWork {
  uint32_t y0 = 0, y1 = 0;
  uint32_t first = 0, last = 0;  // the rows held in q: [first, last)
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
WithinStep void PrepareRow(const Model& m, const Layer& in, const SeaRows& sea, uint32_t y, Pipes q, float* c,
                           float* r) {
  const uint32_t n = m.cols;
  const float *hm = RowAt(in.h, y), *wm = RowAt(in.w, y), *sm = RowAt(in.s, y);
  const uint8_t* seam = SeaRow(sea, y, n);
  const bool has_d = y > 0, has_u = y + 1 < m.rows;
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

// The rows one row's move reads and writes, gathered once per row into a local record (the
// compiler keeps it in registers and sees that no store in the loop changes it).
struct MoveRows {
  const float *hm, *wm, *sm, *hd, *hu;
  float *h_out, *w_out, *s_out;
  const uint8_t* seam;
  Pipes qm, qd, qu;
  const float *cm, *cd, *cu, *rm, *rd, *ru;
  float span_y, keep_d, keep_u;
  float *lost_at, *moved_at, *flux_at;
  uint32_t first_point;
  // Read once: a float read through the model inside the loop may alias the rows it
  // writes, and the loop then loses its vectors (3.5 times slower).
  float floor;
  uint64_t rain_key;
};

WithinStep MoveRows GatherMoveRows(const Model& m, const Layer& in, const Layer& out, const SeaRows& sea,
                                   uint64_t rain_key, uint32_t y, Band& band, const float* c3, const float* r3) {
  const uint32_t n = m.cols;
  const size_t o = size_t{y} * n;
  MoveRows r;
  r.hm = RowAt(in.h, y), r.wm = RowAt(in.w, y), r.sm = RowAt(in.s, y);
  r.h_out = RowAt(out.h, y), r.w_out = RowAt(out.w, y), r.s_out = RowAt(out.s, y);
  r.seam = SeaRow(sea, y, n);
  const bool has_d = y > 0, has_u = y + 1 < m.rows;
  r.hd = has_d ? RowAt(in.h, y - 1) : r.hm, r.hu = has_u ? RowAt(in.h, y + 1) : r.hm;
  r.qm = PipesOf(band, n, y), r.qd = has_d ? PipesOf(band, n, y - 1) : r.qm;
  r.qu = has_u ? PipesOf(band, n, y + 1) : r.qm;
  const size_t row = Pitch(n);
  r.cm = c3 + (y % 3) * row;
  r.cd = has_d ? c3 + ((y + 2) % 3) * row : r.cm;
  r.cu = has_u ? c3 + ((y + 1) % 3) * row : r.cm;
  r.rm = r3 + (y % 3) * row;
  r.rd = has_d ? r3 + ((y + 2) % 3) * row : r.rm;
  r.ru = has_u ? r3 + ((y + 1) % 3) * row : r.rm;
  r.span_y = has_d && has_u ? m.half_span_y : 2 * m.half_span_y;
  r.keep_d = has_d ? 1.0f : 0.0f, r.keep_u = has_u ? 1.0f : 0.0f;
  r.lost_at = band.lost.data(), r.moved_at = band.moved.data(), r.flux_at = band.flux.data();
  r.first_point = static_cast<uint32_t>(o);
  r.floor = m.floor;
  r.rain_key = rain_key;
  return r;
}

// A point and its neighbours: where they are, and their heights before the step.
struct PointAround {
  uint32_t x, xl, xr;
  bool has_l, has_r;
  float h0, hl, hr, hdx, hux;
};

// What a point's step gives.
struct PointMove {
  float h1, w2, s1, lost_here, moved_here, flux_here;
};

// What slides from the point to its lower neighbours (given) and to it from the higher ones
// (got) this step: known first, so that the water takes no more than leaves the point at
// the sea after the slide.
WithinStep void SlideAt(const Model& m, const MoveRows& r, const PointAround& a, float& given, float& got) {
  const uint32_t x = a.x;
  const float r0 = r.rm[x], rl = r.rm[a.xl], rr = r.rm[a.xr], rdx = r.rd[x], rux = r.ru[x];
  const float keep_l = a.has_l ? 1.0f : 0.0f, keep_r = a.has_r ? 1.0f : 0.0f;
  given = (r0 * Excess(keep_l, a.h0, a.hl, m.talus_x) + r0 * Excess(keep_r, a.h0, a.hr, m.talus_x)) +
          (r0 * Excess(r.keep_d, a.h0, a.hdx, m.talus_y) + r0 * Excess(r.keep_u, a.h0, a.hux, m.talus_y));
  got = (rl * Excess(keep_l, a.hl, a.h0, m.talus_x) + rr * Excess(keep_r, a.hr, a.h0, m.talus_x)) +
        (rdx * Excess(r.keep_d, a.hdx, a.h0, m.talus_y) + rux * Excess(r.keep_u, a.hux, a.h0, m.talus_y));
}

// The water and its sediment through the point's pipes, the ground's erosion or deposition
// by the capacity, evaporation and the next step's rain.
WithinStep void FlowAt(const Model& m, const MoveRows& r, const PointAround& a, float given, PointMove& p) {
  const uint32_t x = a.x, xl = a.xl, xr = a.xr;
  const float w0 = r.wm[x], s0 = r.sm[x];
  const float f0 = r.qm.l[x], f1 = r.qm.r[x], f2 = r.qm.d[x], f3 = r.qm.u[x];
  const float from_l = r.qm.r[xl], from_r = r.qm.l[xr], from_d = r.qd.u[x], from_u = r.qu.d[x];
  const float in0 = a.has_l ? from_l : 0.0f, in1 = a.has_r ? from_r : 0.0f;
  const float in2 = from_d * r.keep_d, in3 = from_u * r.keep_u;  // a flux is finite, so 0 without the row
  const float sediment_in = (r.cm[xl] * in0 + r.cm[xr] * in1) + (r.cd[x] * in2 + r.cu[x] * in3);
  const float c0 = r.cm[x];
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
  const float span_x = a.has_l && a.has_r ? m.half_span_x : 2 * m.half_span_x;
  const float gx = std::min(Huge, a.hr - a.hl) * span_x;
  const float gy = std::min(Huge, a.hux - a.hdx) * r.span_y;
  const float g2 = std::min(Huge, gx * gx + gy * gy);
  const float tilt = std::max(m.tilt_min, std::sqrt(g2 / (1.0f + g2)));
  const float held = std::min(w1, m.deep);
  const float deep_share = ((held * held) * held) * m.per_deep2;
  const float capacity = std::min(Huge, m.capacity * tilt * speed * deep_share * m.per_step);

  const float h0 = a.h0;
  float take = m.erosion * (capacity - load);
  take = std::min(take, std::max(0.0f, (h0 - given) - m.sea) + m.no_sea_room);  // take is at most Huge
  const float cut = h0 - take;
  const float taken = h0 - cut;  // what the ground really lost, after rounding
  const float laid = h0 + m.deposition * (load - capacity);
  const bool erodes = capacity > load;
  p.h1 = erodes ? cut : laid;
  p.s1 = erodes ? load + taken : std::max(0.0f, load - (laid - h0));
  p.moved_here = erodes ? taken : 0.0f;
  float kept = w1 * m.keep_water;
  kept = kept < Tiny ? 0.0f : kept;
  p.w2 = kept + m.rain * RainShare(r.rain_key, r.first_point + x);
  p.s1 = p.s1 < Tiny ? 0.0f : p.s1;
  p.flux_here = std::sqrt(std::min(Huge, qx * qx + qy * qy));
  p.lost_here = sediment_in;
}

// One point's step: the slide and the water, written to the row's outputs.
template <bool Water, bool Wear>
WithinStep void MovePoint(const Model& m, const MoveRows& r, uint32_t x, uint32_t xl, uint32_t xr, bool has_l,
                          bool has_r) {
  // Every value is loaded whether used or not, and chosen after: a loop without branches.
  const PointAround a = {x, xl, xr, has_l, has_r, r.hm[x], r.hm[xl], r.hm[xr], r.hd[x], r.hu[x]};
  const bool on_sea = r.seam[x] != 0;
  PointMove p = {a.h0, 0, 0, 0, 0, 0};
  float given = 0, got = 0;
  if constexpr (Wear) SlideAt(m, r, a, given, got);
  if constexpr (Water) FlowAt(m, r, a, given, p);
  if constexpr (Wear) {
    p.h1 = p.h1 + (got - given);
    p.lost_here = p.lost_here + got;
    p.moved_here = p.moved_here + given;
  }
  // The last rounding of a cut to the sea never below it. The slide alone gives at most
  // half the step to the lowest neighbour, so it leaves the point above that neighbour.
  r.h_out[x] = on_sea ? a.h0 : Water ? std::max(p.h1, r.floor) : p.h1;
  if constexpr (Water) {
    r.w_out[x] = on_sea ? 0.0f : p.w2;
    r.s_out[x] = on_sea ? 0.0f : p.s1;
  }
  r.lost_at[x] = on_sea ? p.lost_here : 0.0f;
  r.moved_at[x] = on_sea ? 0.0f : p.moved_here;
  r.flux_at[x] = on_sea ? 0.0f : p.flux_here;
}

// The water and its sediment move along the pipes; the ground is eroded where the load is
// below the capacity and raised where it is above; the material steeper than the talus
// slides to its lower neighbours; then evaporation and the next step's rain. Reads the
// prepared rows y - 1 to y + 1 (c3 and r3: three rows each, y % 3) and in's rows y - 1 to
// y + 1; writes out's row y and the row's sums (lost and moved); adds the row's flux to
// flow (that row's own) when given. Without water, the water and the sediment (0
// throughout) are not written.
template <bool Water, bool Wear>
WithinStep void MoveRow(const Model& m, const Layer& in, const Layer& out, const SeaRows& sea, float* flow,
                        uint64_t rain_key, uint32_t y, Band& band, const float* c3, const float* r3, double& lost,
                        double& moved) {
  const uint32_t n = m.cols;
  const MoveRows r = GatherMoveRows(m, in, out, sea, rain_key, y, band, c3, r3);
  MovePoint<Water, Wear>(m, r, 0, 0, 1, false, true);
  for (uint32_t x = 1; x + 1 < n; ++x) MovePoint<Water, Wear>(m, r, x, x - 1, x + 1, true, true);
  MovePoint<Water, Wear>(m, r, n - 1, n - 2, n - 1, true, false);
  lost = SumRow(r.lost_at, n);
  moved = SumRow(r.moved_at, n);
  if (Water && flow)
    for (uint32_t x = 0; x < n; ++x) flow[x] += r.flux_at[x];
}

// One fused step of a pass as the pipe kernel sees it: what it reads and writes, its rain,
// its prepared rows and its own rows' sums.
struct PassStep {
  Layer in, out;
  uint64_t key = 0;
  float *c = nullptr, *r = nullptr;
  double *lost = nullptr, *moved = nullptr;
};

// The pipe model's stencil for RunFusedSteps: a row's move reads the pipes and the
// prepared rows either side of it, prepared from the rows up to two away (so each step
// covers two rows more on either side than the step after it); once a step has begun, its
// next move still reads the row before it.
constexpr FusedStencil PipeStencil = {2, 1, RingRows};
static_assert(PipeStencil.reach * (FusedSteps - 1) + 1 == HaloRows, "the pipes' halo is the fused steps' reach");

// Row y of step l of a pass over the band (the step's rows: rows): prepares the rows its
// move reads (at the step's first row the one before and itself, then always the one after,
// into the band's own pipes), and moves row y. The own rows' sums go to the step's slots,
// their flux to flow.
template <bool Water, bool Wear>
WideWhereAble void AdvancePipeRow(const Model& m, const PassStep& l, const SeaRows& sea, const Plane& flow, Band& band,
                                  uint32_t y, const FusedRows& rows) {
  const uint32_t n = m.cols;
  const size_t row = Pitch(n);
  auto prepare = [&](uint32_t at) __attribute__((always_inline)) {
    PrepareRow<Water, Wear>(m, l.in, sea, at, PipesOf(band, n, at), l.c + (at % 3) * row, l.r + (at % 3) * row);
  };
  if (y == rows.from) {
    if (y > 0) prepare(y - 1);
    prepare(y);
  }
  if (y + 1 < m.rows && y + 1 <= rows.to) prepare(y + 1);
  double lost = 0, moved = 0;
  const bool mine = y >= band.y0 && y < band.y1;
  float* flow_row = mine && flow.base ? RowAt(flow, y) : nullptr;
  MoveRow<Water, Wear>(m, l.in, l.out, sea, flow_row, l.key, y, band, l.c, l.r, lost, moved);
  if (mine) l.lost[y - band.y0] = lost, l.moved[y - band.y0] = moved;
}

// The steps of a pass of `levels` from `step`: step j reads what step j - 1 left (the first,
// in), the last writes out, the ones before it into the band's rings.
void MakePassSteps(const Model& m, const Layer& in, const Layer& out, uint32_t step, uint32_t levels, Band& band,
                   PassStep* steps) {
  const size_t row = Pitch(m.cols);
  const uint32_t own = band.y1 - band.y0;
  for (uint32_t j = 0; j < levels; ++j) {
    PassStep& l = steps[j];
    l.key = StepKey(m.seed, step + j + 1);
    l.c = band.c.data() + size_t{j} * 3 * row;
    l.r = band.r.data() + size_t{j} * 3 * row;
    l.lost = band.row_lost.data() + size_t{j} * own;
    l.moved = band.row_moved.data() + size_t{j} * own;
    l.in = j == 0 ? in : steps[j - 1].out;
    if (j + 1 == levels) {
      l.out = out;
    } else {
      float* ring = band.ring.data() + size_t{j} * 3 * RingRows * row;
      l.out = {{ring, row, RingRows - 1}, {ring + RingRows * row, row, RingRows - 1},
               {ring + 2 * RingRows * row, row, RingRows - 1}};
    }
  }
}

// Sums the heights of the block's rows [y0, y1) of cols points, row by row.
double SumBlock(const float* h, uint32_t cols, uint32_t y0, uint32_t y1) {
  double block = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    double row = 0;
    for (uint32_t x = 0; x < cols; ++x) row += h[size_t{y} * cols + x];
    block += row;
  }
  return block;
}

}  // namespace

PipeModel MakePipeModel(const HeightGrid& grid, const ErosionSettings& s) {
  Model m;
  m.cols = grid.cols, m.rows = grid.rows;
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

namespace {


// One run: the grid, the model, the shared arrays, each band's own arrays (a slot for every
// band that could run) and the edges of their pipes.
struct ErosionRun {
  HeightGrid* grid = nullptr;
  Model m;
  State st;
  uint32_t steps = 0;
  std::vector<Band> bands;
  BandEdges edges;
};

// A band's own arrays, on its thread, and its own rows' start: the heights, the sea, the
// first rain; no sediment yet. The second buffer's heights are all written by the first
// pass before they are read. Throws std::bad_alloc (before the start) when they do not fit.
void StartBand(ErosionRun& run, const GridBand& gb) {
  const uint32_t n = run.m.cols, rows = run.m.rows;
  const size_t row = Pitch(n);
  Band& own = run.bands[gb.band];
  own.y0 = gb.y0, own.y1 = gb.y1;
  own.first = own.y0 > HaloRows ? own.y0 - HaloRows : 0;
  own.last = std::min(rows, own.y1 + HaloRows);
  own.q.assign(size_t{own.last - own.first} * row * 4, 0.0f);
  own.c.assign(row * 3 * FusedSteps, 0.0f);
  own.r.assign(row * 3 * FusedSteps, 0.0f);
  own.ring.assign(row * 3 * RingRows * (FusedSteps - 1), 0.0f);
  own.lost.assign(n, 0.0f);
  own.moved.assign(n, 0.0f);
  own.flux.assign(n, 0.0f);
  own.row_lost.assign(size_t{own.y1 - own.y0} * FusedSteps, 0.0);
  own.row_moved.assign(size_t{own.y1 - own.y0} * FusedSteps, 0.0);
  const HeightGrid& grid = *run.grid;
  State& st = run.st;
  const uint64_t first_rain = StepKey(run.m.seed, 0);
  for (size_t i = size_t{own.y0} * n; i < size_t{own.y1} * n; ++i) {
    st.h[0][i] = grid.heights[i];
    st.sea[i] = grid.has_sea && grid.heights[i] <= grid.sea_height;
    st.w[0][i] = st.sea[i] ? 0.0f : run.m.rain * RainShare(first_rain, static_cast<uint32_t>(i));
    st.w[1][i] = st.s[0][i] = st.s[1][i] = 0.0f;
  }
  for (uint32_t b = gb.b0; b < gb.b1; ++b)
    st.before[b] = SumBlock(st.h[0].get(), n, b * BlockRows, std::min(rows, (b + 1) * BlockRows));
}

// The band's blocks' totals (lost and moved: one per block from the band's first) after a
// pass of `levels` steps: step by step, each step's rows in order.
void AddBlockTotals(const Band& own, uint32_t levels, double* lost, double* moved) {
  const uint32_t rows = own.y1 - own.y0;
  const uint32_t b0 = own.y0 / BlockRows, b1 = (own.y1 + BlockRows - 1) / BlockRows;
  for (uint32_t b = b0; b < b1; ++b)
    for (uint32_t j = 0; j < levels; ++j)
      for (uint32_t y = b * BlockRows; y < std::min(own.y1, (b + 1) * BlockRows); ++y) {
        lost[b - b0] += own.row_lost[j * rows + (y - own.y0)];
        moved[b - b0] += own.row_moved[j * rows + (y - own.y0)];
      }
}

// The `levels` steps from `step` of the band's pass as one wavefront over its rows, from in
// to out, the flux of its own rows added to flow (when its base is not null).
void RunPassSteps(const Model& m, const Layer& in, const Layer& out, const SeaRows& sea, const Plane& flow, Band& own,
                  uint32_t step, uint32_t levels) {
  PassStep steps[FusedSteps];
  MakePassSteps(m, in, out, step, levels, own, steps);
  const bool water = m.rain > 0, wear = m.thermal > 0;
  RunFusedSteps(PipeStencil, m.rows, own.y0, own.y1, levels, [&](uint32_t j, uint32_t y, const FusedRows& rows) {
    if (water && wear)
      AdvancePipeRow<true, true>(m, steps[j], sea, flow, own, y, rows);
    else if (water)
      AdvancePipeRow<true, false>(m, steps[j], sea, flow, own, y, rows);
    else  // no water ever, so only the weathering (which at a rate of 0 moves nothing)
      AdvancePipeRow<false, true>(m, steps[j], sea, flow, own, y, rows);
  });
}

// Pass `pass` of a band: the pipes beyond its own rows as the neighbours left them, up to
// FusedSteps steps as one wavefront over its rows, its edges for the neighbours' next pass
// and its blocks' totals.
void RunErosionPass(ErosionRun& run, const GridBand& gb, uint32_t pass) {
  const Model& m = run.m;
  State& st = run.st;
  Band& own = run.bands[gb.band];
  const uint32_t n = m.cols;
  const size_t row = Pitch(n);
  auto q_row = [&](uint32_t y) { return own.q.data() + size_t{y - own.first} * row * 4; };
  if (pass > 0) TakeBandEdges(run.edges, pass, gb, m.rows, q_row);
  const uint32_t step = pass * FusedSteps;
  const uint32_t levels = std::min(FusedSteps, run.steps - step);
  const int a = pass & 1;
  const Layer in = {{st.h[a].get(), n, ~0u}, {st.w[a].get(), n, ~0u}, {st.s[a].get(), n, ~0u}};
  const Layer out = {{st.h[a ^ 1].get(), n, ~0u}, {st.w[a ^ 1].get(), n, ~0u}, {st.s[a ^ 1].get(), n, ~0u}};
  RunPassSteps(m, in, out, {st.sea.get(), 0}, {st.flow, n, ~0u}, own, step, levels);
  LeaveBandEdges(run.edges, pass, gb, q_row);
  AddBlockTotals(own, levels, st.lost.data() + gb.b0, st.moved.data() + gb.b0);
}

// After the last pass: the sediment still carried is laid down where it is.
void FinishBand(ErosionRun& run, const GridBand& gb, uint32_t passes) {
  const uint32_t n = run.m.cols, rows = run.m.rows;
  const int last = passes & 1;
  const State& st = run.st;
  float* heights = run.grid->heights.data();
  for (size_t i = size_t{gb.y0} * n; i < size_t{gb.y1} * n; ++i) heights[i] = st.h[last][i] + st.s[last][i];
  for (uint32_t b = gb.b0; b < gb.b1; ++b)
    run.st.after[b] = SumBlock(heights, n, b * BlockRows, std::min(rows, (b + 1) * BlockRows));
}

// The shared arrays, left as the allocation gives them (each band writes its rows first).
void MakeSharedArrays(State& st, uint32_t cols, uint32_t rows) {
  const size_t points = size_t{cols} * rows;
  const uint32_t blocks = (rows + BlockRows - 1) / BlockRows;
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
  const uint32_t cols = grid.cols, rows = grid.rows;
  const size_t points = size_t{cols} * rows;
  ErosionReport report;
  report.steps = settings.steps > 0 ? settings.steps : DefaultErosionSteps(std::max(cols, rows));
  if (cols < 2 || rows < 2) {
    report.steps = 0;
    return report;
  }
  ErosionRun run;
  run.grid = &grid;
  run.m = MakePipeModel(grid, settings);
  run.steps = report.steps;
  MakeSharedArrays(run.st, cols, rows);
  if (flow_map) {
    flow_map->flow.assign(points, 0.0f);
    run.st.flow = flow_map->flow.data();
  }
  BandedProcess process;
  process.rows = rows, process.block_rows = BlockRows;
  process.passes = (report.steps + FusedSteps - 1) / FusedSteps;
  process.threads = settings.threads;
  run.bands.resize(MostBands(process));
  MakeBandEdges(run.edges, MostBands(process), HaloRows, Pitch(cols) * 4);
  process.start_band = [&](const GridBand& gb) { StartBand(run, gb); };
  process.run_pass = [&](const GridBand& gb, uint32_t pass) { RunErosionPass(run, gb, pass); };
  process.finish_band = [&](const GridBand& gb) { FinishBand(run, gb, process.passes); };
  // The heights shown to look after a pass: the pass's output is only read by the next
  // pass, so they may be added up while the others go on.
  std::vector<float> seen(look ? points : 0);
  if (progress || look)
    process.pass_done = [&](uint32_t pass) {
      const uint32_t step = pass * FusedSteps;
      const uint32_t levels = std::min(FusedSteps, report.steps - step);
      for (uint32_t j = 0; j < levels; ++j) {
        if (look && j + 1 == levels) {
          const int a = pass & 1;
          for (size_t i = 0; i < seen.size(); ++i) seen[i] = run.st.h[a ^ 1][i] + run.st.s[a ^ 1][i];
          look(seen.data());
        }
        if (progress) progress(step + j + 1);
      }
    };
  // A band that cannot have its own arrays stops the run before its first pass, and the
  // call throws std::bad_alloc with the grid as it was.
  report.bands = RunBandedProcess(process);
  report.terrain_before = SumInOrder(run.st.before), report.terrain_after = SumInOrder(run.st.after);
  report.lost_to_sea = SumInOrder(run.st.lost), report.moved = SumInOrder(run.st.moved);
  return report;
}

uint32_t PipeInputHalo(uint32_t steps) { return PipeStencil.reach * (steps - 1) + 2; }

void FindPipeInputRows(const PipeModel& model, uint32_t y0, uint32_t y1, uint32_t steps, uint32_t& first,
                       uint32_t& last) {
  const uint32_t halo = PipeInputHalo(steps);
  first = y0 > halo ? y0 - halo : 0;
  last = std::min(model.rows, y1 + halo);
}

uint32_t CountPipeBlocks(uint32_t y0, uint32_t y1) { return (y1 - y0 + BlockRows - 1) / BlockRows; }

void StartPipeGrid(const PipeModel& model, const HeightGrid& grid, PipeGridState& state) {
  const uint32_t n = model.cols, rows = model.rows;
  const size_t points = size_t{n} * rows;
  const uint32_t blocks = CountPipeBlocks(0, rows);
  const uint64_t first_rain = StepKey(model.seed, 0);
  state.h.assign(grid.heights.begin(), grid.heights.begin() + points);
  state.sea.assign(points, 0);
  state.w.assign(points, 0.0f);
  state.s.assign(points, 0.0f);
  state.q.assign(points * 4, 0.0f);
  for (size_t i = 0; i < points; ++i) {
    state.sea[i] = grid.has_sea && grid.heights[i] <= grid.sea_height;
    state.w[i] = state.sea[i] ? 0.0f : model.rain * RainShare(first_rain, static_cast<uint32_t>(i));
  }
  state.lost.assign(blocks, 0.0);
  state.moved.assign(blocks, 0.0);
  state.before.assign(blocks, 0.0);
  for (uint32_t b = 0; b < blocks; ++b)
    state.before[b] = SumBlock(state.h.data(), n, b * BlockRows, std::min(rows, (b + 1) * BlockRows));
}

void RunPipeRows(const PipeModel& model, const PipeStateRows& in, uint32_t y0, uint32_t y1, uint32_t step,
                 uint32_t steps, const PipeBandOut& out, PipeBandWork& work) {
  const uint32_t n = model.cols;
  const size_t row = Pitch(n);
  Band band;
  static_cast<PipeBandWork&>(band) = std::move(work);
  band.y0 = y0, band.y1 = y1;
  // The pipes are updated a row short of the input rows: the last rows read are only the
  // water surfaces beside them.
  const uint32_t reach = PipeInputHalo(steps) - 1;
  band.first = y0 > reach ? y0 - reach : 0;
  band.last = std::min(model.rows, y1 + reach);
  band.q.resize(size_t{band.last - band.first} * row * 4);
  band.c.resize(row * 3 * FusedSteps);
  band.r.resize(row * 3 * FusedSteps);
  band.ring.resize(row * 3 * RingRows * (FusedSteps - 1));
  band.lost.resize(n), band.moved.resize(n), band.flux.resize(n);
  band.row_lost.resize(size_t{y1 - y0} * FusedSteps);
  band.row_moved.resize(size_t{y1 - y0} * FusedSteps);
  for (uint32_t y = band.first; y < band.last; ++y)
    for (uint32_t k = 0; k < 4; ++k)
      std::copy_n(in.q + (size_t{y - in.first} * 4 + k) * n, n, band.q.data() + (size_t{y - band.first} * 4 + k) * row);
  // The kernels write no input row: the planes may point at the caller's constant rows.
  auto rows_of = [&](const float* base, uint32_t first) { return Plane{const_cast<float*>(base), n, ~0u, first}; };
  const Layer from = {rows_of(in.h, in.first), rows_of(in.w, in.first), rows_of(in.s, in.first)};
  const Layer to = {rows_of(out.h, y0), rows_of(out.w, y0), rows_of(out.s, y0)};
  RunPassSteps(model, from, to, {in.sea, in.first}, rows_of(out.flow, y0), band, step, steps);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t k = 0; k < 4; ++k)
      std::copy_n(band.q.data() + (size_t{y - band.first} * 4 + k) * row, n, out.q + (size_t{y - y0} * 4 + k) * n);
  AddBlockTotals(band, steps, out.lost, out.moved);
  work = std::move(static_cast<PipeBandWork&>(band));
}

void FinishPipeGrid(const PipeModel& model, const PipeGridState& state, uint32_t steps, HeightGrid& grid,
                    ErosionReport& report) {
  const uint32_t n = model.cols, rows = model.rows;
  const size_t points = size_t{n} * rows;
  for (size_t i = 0; i < points; ++i) grid.heights[i] = state.h[i] + state.s[i];
  std::vector<double> after(state.before.size());
  for (uint32_t b = 0; b < after.size(); ++b)
    after[b] = SumBlock(grid.heights.data(), n, b * BlockRows, std::min(rows, (b + 1) * BlockRows));
  report.steps = steps;
  report.terrain_before = SumInOrder(state.before), report.terrain_after = SumInOrder(after);
  report.lost_to_sea = SumInOrder(state.lost), report.moved = SumInOrder(state.moved);
}
