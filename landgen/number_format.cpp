// Exact fixed-notation conversions. Most values the writers meet are below 2^44 in
// magnitude; for those the six-decimal rounding is done exactly in integer arithmetic on the
// binary value (mantissa × 10^6, shifted by the exponent, ties to even). Larger values go to
// the C library's printf itself. (Neither std::bit_cast nor a floating-point std::to_chars is
// in the C++ library of the browser page's build, which compiles this file too.)
#include "number_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// "00" to "99".
constexpr char DigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly six digits of fraction, 0 to 999999, with leading zeros.
char* WriteSixDigits(char* out, uint32_t fraction) {
  uint32_t high = fraction / 10000;       // 0..99
  uint32_t rest = fraction % 10000;
  uint32_t middle = rest / 100;
  uint32_t low = rest % 100;
  std::memcpy(out, DigitPairs + 2 * high, 2);
  std::memcpy(out + 2, DigitPairs + 2 * middle, 2);
  std::memcpy(out + 4, DigitPairs + 2 * low, 2);
  return out + 6;
}

// Below this magnitude value × 10^6 fits an unsigned 64-bit integer.
constexpr double FastLimit = 17592186044416.0;  // 2^44

}  // namespace

char* FormatFixed6(char* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const double magnitude = negative ? -value : value;
  if (!(magnitude < FastLimit)) {
    // Huge values, and anything that is not a finite number.
    char text[MaxFixedLength + 1];
    const int length = std::snprintf(text, sizeof text, "%f", value);
    std::memcpy(out, text, static_cast<std::size_t>(length));
    return out + length;
  }
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent;  // magnitude = mantissa × 2^exponent
  if (exponent_field == 0) {
    exponent = -1074;
  } else {
    mantissa |= uint64_t{1} << 52;
    exponent = static_cast<int>(exponent_field) - 1075;
  }

  // Below 2^44 the exponent is negative (at most -9): the value has a binary fraction.
  const unsigned shift = static_cast<unsigned>(-exponent);
  uint64_t millionths;  // magnitude × 10^6, rounded to nearest, ties to even
  if (shift >= 128) {
    millionths = 0;  // far below half a millionth
  } else {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
    const unsigned __int128 one = 1;
    uint64_t quotient = static_cast<uint64_t>(scaled >> shift);
    const unsigned __int128 remainder = scaled & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    millionths = quotient;
  }

  if (negative) *out++ = '-';
  const uint64_t whole = millionths / 1000000u;
  const uint32_t fraction = static_cast<uint32_t>(millionths % 1000000u);
  if (whole < 10) {
    *out++ = static_cast<char>('0' + whole);
  } else {
    out = std::to_chars(out, out + 20, whole).ptr;
  }
  *out++ = '.';
  return WriteSixDigits(out, fraction);
}

char* FormatUnsigned(char* out, uint32_t value) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  return std::to_chars(out, out + 10, value).ptr;
}

char* FormatWidth2(char* out, uint32_t value) {
  if (value < 10) {
    out[0] = ' ';
    out[1] = static_cast<char>('0' + value);
    return out + 2;
  }
  return std::to_chars(out, out + 10, value).ptr;
}
