// The number conversions against the C library's printf, on a few million values.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "number_format.h"

namespace {

// Sanitizer builds run the instrumented conversions several times slower: fewer values.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Scale = 4;
#else
constexpr int Scale = 1;
#endif

// Collects the values whose text differs from printf's, keeping the first few for the report.
struct Mismatches {
  uint64_t count = 0;
  uint64_t checked = 0;
  std::vector<std::string> examples;
  void Note(const std::string& expected, const std::string& got) {
    ++count;
    if (examples.size() < 8) examples.push_back("printf \"" + expected + "\", ours \"" + got + "\"");
  }
  std::string Report() const {
    std::string text = std::to_string(count) + " of " + std::to_string(checked) + " differ";
    for (const std::string& e : examples) text += "\n  " + e;
    return text;
  }
};

void CheckFixed(double value, Mismatches& m) {
  char expected[400];
  char got[MaxFixedLength + 8];
  int n = std::snprintf(expected, sizeof expected, "%f", value);
  char* end = FormatFixed6(got, value);
  ++m.checked;
  if (end - got != n || std::string(got, end) != std::string(expected, n))
    m.Note(std::string(expected, n), std::string(got, end));
}

void CheckUnsigned(uint32_t value, Mismatches& m) {
  char expected[32], got[16];
  int n = std::snprintf(expected, sizeof expected, "%lu", static_cast<unsigned long>(value));
  std::string ours(got, FormatUnsigned(got, value));
  ++m.checked;
  if (ours != std::string(expected, n)) m.Note(std::string(expected, n), ours);
  n = std::snprintf(expected, sizeof expected, "%2u", value);
  ours.assign(got, FormatWidth2(got, value));
  ++m.checked;
  if (ours != std::string(expected, n)) m.Note(std::string(expected, n), ours);
}

double RandomSign(std::mt19937_64& random, double v) { return (random() & 1) ? -v : v; }

TEST(NumberFormat, FixedMatchesPrintfOnChosenValues) {
  const double fastLimit = 17592186044416.0;  // where the integer path hands over
  const std::vector<double> values = {
      0.0, 1.0, 0.5, 12.5, 187.5, 166.4, 1e30, 1e-30, 1e15, 1e16, 123456789.0, 4294967295.0,
      4294967296.0, 4294967297.0, 0.0000005, 0.0000004999999, 0.0000015, 0.0000025, 0.0078125,
      0.9999995, 0.99999949999, 9.9999995, 999999.9999995, 0.000001, 0.0000001,
      std::nextafter(0.0000005, 1.0), std::nextafter(0.0000005, 0.0), fastLimit,
      std::nextafter(fastLimit, 0.0), std::nextafter(fastLimit, 1e300), 2 * fastLimit,
      DBL_MAX, DBL_MIN, DBL_TRUE_MIN, std::ldexp(1.0, 52), std::ldexp(1.0, 53) + 2,
      std::ldexp(1.0, 64), std::ldexp(1.0, -21), 32766.999969482421875, 0.1, 0.2, 0.3,
      1.0 / 3.0, 2.0 / 3.0};
  Mismatches m;
  for (double v : values) {
    CheckFixed(v, m);
    CheckFixed(-v, m);
  }
  EXPECT_EQ(m.count, 0u) << m.Report();
  // The two zeros and the tiny negatives keep their sign, as printf does.
  char text[MaxFixedLength];
  EXPECT_EQ(std::string(text, FormatFixed6(text, -0.0)), "-0.000000");
  EXPECT_EQ(std::string(text, FormatFixed6(text, -1e-9)), "-0.000000");
  EXPECT_EQ(std::string(text, FormatFixed6(text, 0.0)), "0.000000");
  EXPECT_EQ(std::string(text, FormatFixed6(text, 1e30)), "1000000000000000019884624838656.000000");
}

TEST(NumberFormat, FixedMatchesPrintfOnMillionsOfValues) {
  std::mt19937_64 random(20240607);
  Mismatches m;
  // Any bit pattern with a magnitude from 2^-70 to 2^110: every branch and each rounding.
  for (int i = 0; i < 1500000 / Scale; ++i) {
    const int exponent = static_cast<int>(random() % 181) - 70;
    const double mantissa = 1.0 + static_cast<double>(random() >> 12) / 4503599627370496.0;
    CheckFixed(RandomSign(random, std::ldexp(mantissa, exponent)), m);
  }
  // Heights as the writers scale them: float h × ZSize ÷ HeightRange, and grid coordinates.
  std::uniform_real_distribution<float> height(-2000.0f, 2000.0f);
  std::uniform_real_distribution<float> range(1e-3f, 4000.0f);
  for (int i = 0; i < 1000000 / Scale; ++i) {
    const double zsize = static_cast<double>(1 + random() % 32767);
    CheckFixed(static_cast<double>(height(random)) * zsize / static_cast<double>(range(random)), m);
    const uint32_t n = 1u << (1 + random() % 15);
    const uint32_t product = static_cast<uint32_t>(random() % n) * (1 + random() % 32767);
    CheckFixed(static_cast<double>(product) / n, m);
  }
  // Values that round at the sixth decimal: exact ties (odd multiples of 1/128), the
  // nearest doubles around a half millionth, and integers near 2^32.
  for (int i = 0; i < 300000 / Scale; ++i) {
    const uint64_t k = random() % (uint64_t{1} << 40);
    const double tie = static_cast<double>(2 * (k % (uint64_t{1} << 30)) + 1) / 128.0;
    CheckFixed(RandomSign(random, tie), m);
    const double half = (static_cast<double>(k) + 0.5) / 1e6;
    CheckFixed(RandomSign(random, half), m);
    CheckFixed(RandomSign(random, std::nextafter(half, 0.0)), m);
    CheckFixed(RandomSign(random, std::nextafter(half, 1e300)), m);
    CheckFixed(RandomSign(random, 4294967296.0 + static_cast<double>(k % 4096) - 2048.0 +
                                      static_cast<double>(k % 1000003) / 1000003.0),
               m);
  }
  // Huge values take the long path; printf is slow on them, so fewer.
  for (int i = 0; i < 20000 / Scale; ++i) {
    double v;
    do v = std::bit_cast<double>(random()); while (!std::isfinite(v));
    CheckFixed(v, m);
  }
  EXPECT_EQ(m.count, 0u) << m.Report();
  EXPECT_GT(m.checked, 3000000u / Scale);
}

TEST(NumberFormat, UnsignedMatchesPrintf) {
  std::mt19937_64 random(7);
  Mismatches m;
  for (uint32_t v = 0; v < 100000; ++v) CheckUnsigned(v, m);
  for (uint32_t v = 0; v < 100000; ++v) CheckUnsigned(UINT32_MAX - v, m);
  for (uint32_t p = 10; p <= 1000000000u; p *= 10) {
    CheckUnsigned(p - 1, m);
    CheckUnsigned(p, m);
  }
  for (int i = 0; i < 500000 / Scale; ++i) CheckUnsigned(static_cast<uint32_t>(random()), m);
  EXPECT_EQ(m.count, 0u) << m.Report();
}

}  // namespace
