// The steps of one rectangle of the midpoint displacement and the recursion over its
// children, shared by the serial growth and the growth in blocks (inside terrain synthesis
// only). The recursion keeps the random source in its own record (the same generator, held
// in a register rather than in memory); its caller hands the state in and takes it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"
#include "synthesis.h"

struct DisplaceContext {
  float* matrix;
  std::size_t N;
  double Variable;
  uint32_t random_state;
  uint64_t draws;
  uint64_t calls;
};

// A uniform offset from -m/2 to +m/2, one draw.
inline double DrawNoise(DisplaceContext& c, double m) {
  c.random_state = StepRandomState(c.random_state);
  ++c.draws;
  const double u = DrawOfRandomState(c.random_state) / 32767.0;
  return u * m - m * 0.5;
}

// Computes the edge point at target from the mean of first and second, pulled towards a by
// the share L / (k + L).
inline void ComputeEdgePoint(DisplaceContext& c, float* target, float first, float second, float a,
                             int32_t k, double L, double m) {
  const float mean = static_cast<float>((static_cast<double>(first) + second) / 2);
  const double h = static_cast<float>(mean + DrawNoise(c, m));
  // With L 0.0 the share is an exact zero (k is above 0 then), and (a - h) * 0 / k is the
  // same signed zero (or not-a-number) as (a - h) * 0, so the division is left out.
  if (L == 0.0)
    *target = static_cast<float>(h + (a - h) * 0.0);
  else
    *target = static_cast<float>(h + (a - h) * L / (k + L));
}

// Computes the four edge points (those not yet computed) and the centre of the rectangle
// (x1, y1)-(x2, y2) with amplitude m; true when the rectangle is then split into four.
__attribute__((always_inline)) inline bool ComputeRectangle(DisplaceContext& c, int32_t x1, int32_t y1,
                                                            int32_t x2, int32_t y2, float m) {
  ++c.calls;
  float* const mat = c.matrix;
  const std::size_t N = c.N;
  const double L = ((x2 - x1 - 1) & 1) ? 0.5 : 0.0;
  const int32_t xm = (x1 + x2) / 2;
  const int32_t ym = (y1 + y2) / 2;
  const double amp = m;

  float* const row1 = mat + static_cast<std::size_t>(y1) * N;
  float* const row2 = mat + static_cast<std::size_t>(y2) * N;
  float* const rowm = mat + static_cast<std::size_t>(ym) * N;

  // Edge midpoints, each only when not yet computed. An edge point at distance k = 0 is a
  // corner, computed before this rectangle began; it looks unset only when its height came
  // out at exactly UnsetHeight. With L 0.0 it is left as it is (no draw: its blend would
  // divide 0 by 0); with L 0.5 it is computed again (the blend gives the corner back).
  const bool across = xm != x1;           // k of the row edges above 0 (L is 0.0 otherwise)
  const bool down = ym != y1 || L != 0.0;  // the column edges: k above 0, or L 0.5
  if (across && row1[xm] == UnsetHeight) ComputeEdgePoint(c, &row1[xm], row1[x1], row1[x2], row1[x1], xm - x1, L, amp);
  if (across && row2[xm] == UnsetHeight) ComputeEdgePoint(c, &row2[xm], row2[x1], row2[x2], row2[x1], xm - x1, L, amp);
  if (down && rowm[x1] == UnsetHeight) ComputeEdgePoint(c, &rowm[x1], row1[x1], row2[x1], row1[x1], ym - y1, L, amp);
  if (down && rowm[x2] == UnsetHeight) ComputeEdgePoint(c, &rowm[x2], row1[x2], row2[x2], row1[x2], ym - y1, L, amp);

  // Centre: mean of the four corners and the four edge points, always written.
  double sum = row1[x1];
  sum += row1[x2];
  sum += row2[x1];
  sum += row2[x2];
  sum += row1[xm];
  sum += row2[xm];
  sum += rowm[x1];
  sum += rowm[x2];
  const float mean = static_cast<float>(sum / 8);
  const float H = static_cast<float>(mean + DrawNoise(c, amp));
  if (L == 0.5) {
    const double h = H;
    const double a = row1[x1];
    rowm[xm] = static_cast<float>(h + (a - h) * 0.7071 / ((xm + L - x1) * 1.4142));
  } else {
    rowm[xm] = H;
  }

  return !(xm == x1 || xm == x2 || ym == y1 || ym == y2);
}

inline void DisplaceRectangle(DisplaceContext& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m);

// One child rectangle. One element wide or high, it stops after its own points (its middle
// falls on its first column or row), so it is done here without a further call.
inline void DisplaceChild(DisplaceContext& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m) {
  if (x2 - x1 < 2 || y2 - y1 < 2)
    ComputeRectangle(c, x1, y1, x2, y2, m);
  else
    DisplaceRectangle(c, x1, y1, x2, y2, m);
}

// The amplitudes of the four children of the rectangle (x1, y1)-(x2, y2) with amplitude m.
struct ChildAmplitudes {
  float m1, m2, m3, m4;
};

inline ChildAmplitudes SplitAmplitude(const DisplaceContext& c, int32_t x1, int32_t y1, int32_t x2,
                                      int32_t y2, float m) {
  const int32_t xm = (x1 + x2) / 2;
  const int32_t ym = (y1 + y2) / 2;
  const double amp = m;
  const double across = (x2 - x1) * c.Variable / 2;
  const double down = (y2 - y1) * c.Variable / 2;
  // Equal halves of a span give equal amplitudes: one division serves both.
  ChildAmplitudes a;
  a.m1 = static_cast<float>((xm - x1) * amp / across);
  a.m2 = x2 - xm == xm - x1 ? a.m1 : static_cast<float>((x2 - xm) * amp / across);
  a.m3 = static_cast<float>((ym - y1) * amp / down);
  a.m4 = y2 - ym == ym - y1 ? a.m3 : static_cast<float>((y2 - ym) * amp / down);
  return a;
}

inline void DisplaceRectangle(DisplaceContext& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m) {
  if (!ComputeRectangle(c, x1, y1, x2, y2, m)) return;
  const int32_t xm = (x1 + x2) / 2;
  const int32_t ym = (y1 + y2) / 2;
  const ChildAmplitudes a = SplitAmplitude(c, x1, y1, x2, y2, m);
  DisplaceChild(c, x1, y1, xm, ym, a.m1);
  DisplaceChild(c, xm, y1, x2, ym, a.m2);
  DisplaceChild(c, x1, ym, xm, y2, a.m3);
  DisplaceChild(c, xm, ym, x2, y2, a.m4);
}
