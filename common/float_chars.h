// Floating-point numbers to and from text, exactly as std::from_chars and std::to_chars give
// them (the general format: no leading '+' or blanks, no hexadecimal; "inf" and "nan" read;
// out of range when the number rounds to infinity or to zero from a nonzero text, the value
// then untouched; written the shortest that reads back, fixed or scientific, whichever is
// shorter). The native build calls those; the browser page's C++ library has no
// floating-point ones, so there they are made from the C library's correctly rounded strtod,
// strtof and printf, with the same results.
#pragma once

#include <charconv>

#ifndef __EMSCRIPTEN__
inline std::from_chars_result ReadFloatChars(const char* first, const char* last, float& value) {
  return std::from_chars(first, last, value);
}
inline std::from_chars_result ReadDoubleChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
// The shortest text that reads back as value. Fails with errc::value_too_large when
// [first, last) is too short (32 characters always suffice).
inline std::to_chars_result WriteFloatChars(char* first, char* last, float value) {
  return std::to_chars(first, last, value);
}
#else
std::from_chars_result ReadFloatChars(const char* first, const char* last, float& value);
std::from_chars_result ReadDoubleChars(const char* first, const char* last, double& value);
std::to_chars_result WriteFloatChars(char* first, char* last, float value);
#endif
