// The C library's pow, after the algorithm published by Arm (Copyright (c) 2018, Arm
// Limited; SPDX-License-Identifier: MIT), as the x86-64 GNU C library builds it for
// processors with fused multiply-add: its explicit fused operations and those the compiler
// forms there (marked "fused") are std::fma here, all else is left unfused. Checked against
// the library's pow in landgen/tests/fma_pow_test.cpp.
#include "fma_pow.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fma_pow_tables.h"

namespace {

// (std::bit_cast is missing from the browser build's C++ library.)
uint64_t AsBits(double x) {
  uint64_t i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}
double AsDouble(uint64_t i) {
  double x;
  std::memcpy(&x, &i, sizeof x);
  return x;
}
uint32_t Top12(double x) { return static_cast<uint32_t>(AsBits(x) >> 52); }

// Forced through memory, so the operation happens at run time as written.
double Evaluated(double x) {
  volatile double y = x;
  return y;
}

constexpr int LogTableBits = 7;
constexpr uint64_t LogOff = 0x3fe6955500000000;
constexpr double Ln2hi = 0x1.62e42fefa3800p-1;
constexpr double Ln2lo = 0x1.ef35793c76730p-45;
// log1p(r) - r as a polynomial, scaled to the evaluation.
constexpr double LogPoly[7] = {
    -0x1p-1,
    0x1.555555555556p-2 * -2,
    -0x1.0000000000006p-2 * -2,
    0x1.999999959554ep-3 * 4,
    -0x1.555555529a47ap-3 * 4,
    0x1.2495b9b4845e9p-3 * -8,
    -0x1.0002b8b263fc3p-3 * -8,
};

constexpr int ExpTableBits = 7;
constexpr int ExpN = 1 << ExpTableBits;
constexpr double InvLn2N = 0x1.71547652b82fep0 * ExpN;
constexpr double NegLn2hiN = -0x1.62e42fefa0000p-8;
constexpr double NegLn2loN = -0x1.cf79abc9e3b3ap-47;
constexpr double Shift = 0x1.8p52;
constexpr double ExpPoly[4] = {
    0x1.ffffffffffdbdp-2,
    0x1.555555555543cp-3,
    0x1.55555cf172b91p-5,
    0x1.1111167a4d017p-7,
};
constexpr uint32_t SignBias = 0x800 << ExpTableBits;

double Overflow(uint32_t sign) { return sign ? -HUGE_VAL : HUGE_VAL; }
double Underflow(uint32_t sign) { return sign ? -0.0 : 0.0; }

// log(x) as hi + tail, for the bits ix of a positive normal x (or a normalized subnormal).
double LogInline(uint64_t ix, double* tail) {
  const uint64_t tmp = ix - LogOff;
  const int i = static_cast<int>((tmp >> (52 - LogTableBits)) % (1 << LogTableBits));
  const int k = static_cast<int>(static_cast<int64_t>(tmp) >> 52);
  const uint64_t iz = ix - (tmp & uint64_t{0xfff} << 52);
  const double z = AsDouble(iz);
  const double kd = k;

  const double invc = PowLogTable[i].invc;
  const double logc = PowLogTable[i].logc;
  const double logctail = PowLogTable[i].logctail;

  const double r = std::fma(z, invc, -1.0);
  const double t1 = std::fma(kd, Ln2hi, logc);        // fused
  const double t2 = t1 + r;
  const double lo1 = std::fma(kd, Ln2lo, logctail);   // fused
  const double lo2 = t1 - t2 + r;

  const double ar = LogPoly[0] * r;
  const double ar2 = r * ar;
  const double ar3 = r * ar2;
  const double hi = t2 + ar2;
  const double lo3 = std::fma(ar, r, -ar2);
  const double lo4 = t2 - hi + ar2;
  // p = ar3 * (A1 + r A2 + ar2 (A3 + r A4 + ar2 (A5 + r A6))), fused into lo.
  const double inner = std::fma(ar2, std::fma(r, LogPoly[6], LogPoly[5]), std::fma(r, LogPoly[4], LogPoly[3]));
  const double poly = std::fma(ar2, inner, std::fma(r, LogPoly[2], LogPoly[1]));
  const double lo = std::fma(ar3, poly, lo1 + lo2 + lo3 + lo4);
  const double y = hi + lo;
  *tail = hi - y + lo;
  return y;
}

// scale * (1 + tmp) where that may overflow or underflow; ki is the exponent step taken.
double SpecialCase(double tmp, uint64_t sbits, uint64_t ki) {
  if ((ki & 0x80000000) == 0) {
    // k > 0: the exponent of scale might have overflowed by at most 460.
    sbits -= uint64_t{1009} << 52;
    const double scale = AsDouble(sbits);
    return Evaluated(0x1p1009 * std::fma(tmp, scale, scale));  // fused
  }
  // k < 0: care in the subnormal range.
  sbits += uint64_t{1022} << 52;
  const double scale = AsDouble(sbits);
  const double scaled = scale * tmp;
  double y = scale + scaled;
  if (std::fabs(y) < 1.0) {
    // Rounded to the subnormal precision first, so there is one rounding only.
    const double one = y < 0.0 ? -1.0 : 1.0;
    double lo = scale - y + scaled;
    const double hi = one + y;
    lo = one - hi + y + lo;
    y = Evaluated(hi + lo) - one;
    if (y == 0.0) y = AsDouble(sbits & 0x8000000000000000);
  }
  return Evaluated(0x1p-1022 * y);
}

// sign * exp(x + xtail), sign_bias SignBias for -1 or 0 for +1.
double ExpInline(double x, double xtail, uint32_t sign_bias) {
  uint32_t abstop = Top12(x) & 0x7ff;
  if (abstop - Top12(0x1p-54) >= Top12(512.0) - Top12(0x1p-54)) {
    if (abstop - Top12(0x1p-54) >= 0x80000000) {
      const double one = 1.0 + x;  // tiny x
      return sign_bias ? -one : one;
    }
    if (abstop >= Top12(1024.0)) return (AsBits(x) >> 63) ? Underflow(sign_bias) : Overflow(sign_bias);
    abstop = 0;  // large x: handled below
  }
  // exp(x) = 2^(k/N) * exp(r), x = ln2/N*k + r with r in [-ln2/2N, ln2/2N].
  double kd = Evaluated(std::fma(x, InvLn2N, Shift));  // fused
  const uint64_t ki = AsBits(kd);
  kd -= Shift;
  double r = std::fma(kd, NegLn2loN, std::fma(kd, NegLn2hiN, x));  // fused, both
  r += xtail;
  const uint64_t idx = 2 * (ki % ExpN);
  const uint64_t top = (ki + sign_bias) << (52 - ExpTableBits);
  const double tail = AsDouble(ExpTable[idx]);
  const uint64_t sbits = ExpTable[idx + 1] + top;
  const double r2 = r * r;
  // tail + r + r2 (C2 + r C3) + r2 r2 (C4 + r C5), fused.
  const double low = std::fma(r2, std::fma(r, ExpPoly[1], ExpPoly[0]), r + tail);
  const double tmp = std::fma(r2 * r2, std::fma(r, ExpPoly[3], ExpPoly[2]), low);
  if (abstop == 0) return SpecialCase(tmp, sbits, ki);
  const double scale = AsDouble(sbits);
  return Evaluated(std::fma(tmp, scale, scale));  // fused
}

// 0 when the bits iy of a non-zero finite y are not a whole number, 1 odd, 2 even.
int CheckInteger(uint64_t iy) {
  const int e = static_cast<int>(iy >> 52 & 0x7ff);
  if (e < 0x3ff) return 0;
  if (e > 0x3ff + 52) return 2;
  if (iy & ((uint64_t{1} << (0x3ff + 52 - e)) - 1)) return 0;
  if (iy & (uint64_t{1} << (0x3ff + 52 - e))) return 1;
  return 2;
}

// True for the bits of 0, infinity or NaN.
bool ZeroInfNan(uint64_t i) { return 2 * i - 1 >= 2 * AsBits(INFINITY) - 1; }

}  // namespace

double FmaPow(double x, double y) {
  uint32_t sign_bias = 0;
  uint64_t ix = AsBits(x);
  const uint64_t iy = AsBits(y);
  uint32_t topx = Top12(x);
  const uint32_t topy = Top12(y);
  if (topx - 0x001 >= 0x7ff - 0x001 || (topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
    // x below 2^-126, infinite or NaN; or |y| below 2^-65, at least 2^63 or NaN.
    if (ZeroInfNan(iy)) {
      if (2 * iy == 0) return 1.0;
      if (ix == AsBits(1.0)) return 1.0;
      if (2 * ix > 2 * AsBits(INFINITY) || 2 * iy > 2 * AsBits(INFINITY)) return x + y;
      if (2 * ix == 2 * AsBits(1.0)) return 1.0;
      if ((2 * ix < 2 * AsBits(1.0)) == !(iy >> 63)) return 0.0;
      return y * y;
    }
    if (ZeroInfNan(ix)) {
      double x2 = x * x;
      if (ix >> 63 && CheckInteger(iy) == 1) x2 = -x2;
      return iy >> 63 ? Evaluated(1 / x2) : x2;
    }
    if (ix >> 63) {  // finite x < 0
      const int yint = CheckInteger(iy);
      if (yint == 0) return std::numeric_limits<double>::quiet_NaN();
      if (yint == 1) sign_bias = SignBias;
      ix &= 0x7fffffffffffffff;
      topx &= 0x7ff;
    }
    if ((topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
      if (ix == AsBits(1.0)) return 1.0;
      if ((topy & 0x7ff) < 0x3be) return ix > AsBits(1.0) ? 1.0 + y : 1.0 - y;
      return (ix > AsBits(1.0)) == (topy < 0x800) ? Overflow(0) : Underflow(0);
    }
    if (topx == 0) {  // subnormal x: normalized, so that the exponent is negative
      ix = AsBits(x * 0x1p52);
      ix &= 0x7fffffffffffffff;
      ix -= uint64_t{52} << 52;
    }
  }
  double lo;
  const double hi = LogInline(ix, &lo);
  const double ehi = y * hi;
  const double elo = std::fma(y, lo, std::fma(y, hi, -ehi));  // the outer one fused
  return ExpInline(ehi, elo, sign_bias);
}
