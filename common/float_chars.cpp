#include "float_chars.h"

#ifdef __EMSCRIPTEN__
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithWord(const char* p, const char* last, const char* word) {
  for (; *word; ++p, ++word)
    if (p == last || (*p | 0x20) != *word) return false;
  return true;
}

// The length of the number at the start of [p, last) in the general format, 0 when there
// is none; nonzero is set when a digit other than 0 stands before the exponent, special
// when it is "inf", "infinity" or "nan" (with its optional "(chars)").
size_t MeasureNumber(const char* p, const char* last, bool& nonzero, bool& special) {
  const char* start = p;
  nonzero = special = false;
  if (p != last && *p == '-') ++p;
  if (StartsWithWord(p, last, "inf")) {
    special = true;
    p += StartsWithWord(p, last, "infinity") ? 8 : 3;
    return size_t(p - start);
  }
  if (StartsWithWord(p, last, "nan")) {
    special = true;
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (IsDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    return size_t(p - start);
  }
  size_t digits = 0;
  for (; p != last && IsDigit(*p); ++p, ++digits) nonzero |= *p != '0';
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && IsDigit(*p); ++p, ++digits) nonzero |= *p != '0';
  }
  if (digits == 0) return 0;
  if (p != last && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && IsDigit(*q)) {
      while (q != last && IsDigit(*q)) ++q;
      p = q;
    }
  }
  return size_t(p - start);
}

template <typename Real>
std::from_chars_result ReadReal(const char* first, const char* last, Real& value) {
  bool nonzero = false, special = false;
  const size_t length = MeasureNumber(first, last, nonzero, special);
  if (length == 0) return {first, std::errc::invalid_argument};
  const std::string text(first, length);
  Real v;
  if constexpr (sizeof(Real) == sizeof(float))
    v = std::strtof(text.c_str(), nullptr);
  else
    v = std::strtod(text.c_str(), nullptr);
  if (!special && (std::isinf(v) || (v == 0 && nonzero))) return {first + length, std::errc::result_out_of_range};
  value = v;
  return {first + length, std::errc()};
}

}  // namespace

std::from_chars_result ReadFloatChars(const char* first, const char* last, float& value) {
  return ReadReal(first, last, value);
}

std::from_chars_result ReadDoubleChars(const char* first, const char* last, double& value) {
  return ReadReal(first, last, value);
}

std::to_chars_result WriteFloatChars(char* first, char* last, float value) {
  std::string text;
  if (std::signbit(value)) text = "-";
  const float magnitude = std::fabs(value);
  if (std::isnan(value)) {
    text = std::signbit(value) ? "-nan" : "nan";
  } else if (std::isinf(value)) {
    text += "inf";
  } else if (magnitude == 0) {
    text += "0";
  } else {
    // The fewest significant digits that read back as the float: printf rounds correctly,
    // so the first precision that reads back gives the nearest such digits.
    char sci[40];
    int precision = 1;
    for (; precision < 9; ++precision) {
      std::snprintf(sci, sizeof sci, "%.*e", precision - 1, double(magnitude));
      if (std::strtof(sci, nullptr) == magnitude) break;
    }
    if (precision == 9) std::snprintf(sci, sizeof sci, "%.8e", double(magnitude));
    std::string digits;
    const char* e = std::strchr(sci, 'e');
    for (const char* p = sci; p != e; ++p)
      if (*p != '.') digits += *p;
    const int exponent = std::atoi(e + 1);
    const int count = int(digits.size());
    // Scientific: d[.ddd]e+XX, two exponent digits at least.
    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += tail;
    // Fixed: a whole number is written exactly (its digits past the shortest included).
    std::string fixed;
    if (exponent >= count - 1) {
      char whole[48];
      std::snprintf(whole, sizeof whole, "%.0f", double(magnitude));
      fixed = whole;
    } else if (exponent < 0) {
      fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
      fixed = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    }
    text += fixed.size() <= scientific.size() ? fixed : scientific;
  }
  if (text.size() > size_t(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}
#endif
