// FmaPow, the browser page's MaxVariance, against the C library's pow the program uses:
// the same bits for every variance of two decimals at every number of splits, and for
// arbitrary arguments. (The page's own pow differs for about one variance in a thousand.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fma_pow.h"
#include "max_variance.h"
#include "options.h"

namespace {

uint64_t Bits(double x) {
  uint64_t i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}

TEST(FmaPow, GivesTheLibrarysBitsForEveryTwoDecimalVarianceAndSplitCount) {
  long differ = 0;
  for (int splits = 1; splits <= 15; ++splits)
    for (int hundredths = 1; hundredths <= 100000; ++hundredths) {
      char text[16];
      std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
      const float variable = ReadDecimalValue(text);
      const double expected = RaiseVariance(variable, int16_t(splits));  // the program's
      if (Bits(FmaPow(variable, splits)) != Bits(expected) && ++differ <= 5)
        ADD_FAILURE() << "-v" << text << " -i" << splits;
    }
  EXPECT_EQ(differ, 0);
}

TEST(FmaPow, GivesTheLibrarysBitsForArbitraryArguments) {
  // Bases over the whole range (subnormal, huge, negative) and exponents whole and not,
  // from a fixed linear congruential sequence.
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
  };
  long differ = 0;
  for (int i = 0; i < 1000000; ++i) {
    const uint64_t bits = next();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (i % 2 == 0) x = double(next() >> 40) / 997.0;  // ordinary positive bases
    const double y = i % 3 == 0 ? double(int64_t(next() >> 54) - 512)
                                : double(int64_t(next() >> 44) - (int64_t(1) << 19)) / 4099.0;
    const double expected = std::pow(x, y);
    const double got = FmaPow(x, y);
    if (Bits(got) != Bits(expected) && !(std::isnan(got) && std::isnan(expected)) && ++differ <= 5)
      ADD_FAILURE() << std::hexfloat << "pow(" << x << ", " << y << ") = " << expected << ", FmaPow " << got;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
