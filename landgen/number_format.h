// Number conversions of the output files, byte for byte those of C's printf ("%f", "%lu",
// "%2u") but without a format string to parse: each writes its text at out and gives the
// position after it. No terminating NUL is written.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest text FormatFixed6 can give: a sign, the 309 integer digits of the largest
// double, the point and six decimals.
constexpr std::size_t MaxFixedLength = 1 + 309 + 1 + 6;

// "%f": fixed notation, exactly six decimals rounded to nearest (ties to even on the exact
// binary value), a leading minus sign whenever the sign bit is set ("-0.000000" for -0.0
// and for tiny negatives). Needs MaxFixedLength bytes of room.
char* FormatFixed6(char* out, double value);

// "%lu" of an unsigned 32-bit number: its decimal digits, no padding. Needs 10 bytes.
char* FormatUnsigned(char* out, uint32_t value);

// "%2u": as FormatUnsigned, with one leading space below 10. Needs 10 bytes.
char* FormatWidth2(char* out, uint32_t value);
