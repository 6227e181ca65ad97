// The numbers of a scene in the plain shape landgen writes them ("93.703612", "-0.097656"),
// read straight to a float with exactly the result std::from_chars gives, but without its
// general machinery (a gigabyte of scene holds twelve million of them).
//
// Why the result is std::from_chars's (the float nearest to the decimal, ties to even):
// with at most 15 digits the digits D and the power 10^d (d decimals) are exact doubles,
// so one division gives the double nearest to x = D / 10^d. Every float, and every midpoint
// between two neighbouring floats, is a double too, and rounding to the nearest double
// keeps x on its side of each such midpoint, or lands on it. So the double rounds to the
// float nearest to x, unless it is itself a midpoint (x then may lie on either side of it):
// those numbers are left to std::from_chars. The tests hold this against std::from_chars
// over millions of numbers.
#pragma once

#include <cstdint>
#include <cstring>

// Reads the run of decimal digits at p (not past end) onto value (value * 10^count +
// the run) and gives the end of the run. Eight bytes at a time where eight are left: the
// digits among them are found and summed by a few operations on the whole word.
inline const char* ReadDigitRun(const char* p, const char* end, uint64_t& value) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);  // x86-64 is little-endian: the first byte is the lowest
    // Bytes that are not '0' to '9': a high half other than 3, or a low half above 9.
    // (A carry out of a byte above 0xF9 only reaches bytes after that one, which is no
    // digit and ends the run there.)
    const uint64_t other = ((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
                           (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
    const uint64_t marks = (((other & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | other) & 0x8080808080808080;
    const int count = marks ? __builtin_ctzll(marks) / 8 : 8;
    if (count == 0) return p;
    // The run's digits at the top of the word, zeros below, summed pairwise.
    uint64_t d = (word - 0x3030303030303030) << (8 * (8 - count));
    d = (d * 10) + (d >> 8);
    d = (((d & 0x000000FF000000FF) * 0x000F424000000064) + (((d >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >> 32;
    static constexpr uint64_t Scale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    value = value * Scale[count] + d;
    p += count;
    if (count < 8) return p;
  }
  while (p < end && static_cast<unsigned>(*p - '0') < 10) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  return p;
}

// Reads [-]DIGITS[.DIGITS] at p (not past end), at most 15 digits in all. Gives the end of
// the number with value set, or nullptr when the text has another shape or the rounding
// is not sure (the caller then reads the number with std::from_chars). What follows the
// number is the caller's to check.
inline const char* ReadPlainDecimal(const char* p, const char* end, float& value) {
  static constexpr double PowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p < end && *p == '-';
  p += negative;
  const char* first = p;
  uint64_t digits = 0;
  p = ReadDigitRun(p, end, digits);
  if (p == first) return nullptr;
  long decimals = 0;
  if (p < end && *p == '.') {
    const char* fraction = ++p;
    p = ReadDigitRun(p, end, digits);
    decimals = p - fraction;
    if (decimals == 0) return nullptr;
  }
  if (p - first - (decimals > 0) > 15) return nullptr;
  const double nearest = static_cast<double>(digits) / PowersOfTen[decimals];
  uint64_t bits;
  std::memcpy(&bits, &nearest, sizeof bits);
  // A midpoint between floats: the 29 bits a float does not keep are 1 and 28 zeros.
  if ((bits & 0x1FFFFFFF) == 0x10000000) return nullptr;
  const float f = static_cast<float>(nearest);
  value = negative ? -f : f;
  return p;
}
