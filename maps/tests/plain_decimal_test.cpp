// The short path for landgen's numbers against std::from_chars, the reader it stands in for:
// every number it takes must come out as the same float, bit for bit.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "plain_decimal.h"

namespace {

// How the short path and std::from_chars read one number, with text after it (so the
// eight-bytes-at-a-time reading is used) and at the very end of the text (so the byte by
// byte one is).
struct Reading {
  size_t taken = 0;    // numbers the short path took
  size_t differ = 0;   // ... and read otherwise than std::from_chars
  std::string first_difference;
};

void Compare(const std::string& number, Reading& r) {
  for (const std::string& text : {number, number + "     Y: 1.0"}) {
    float fast = 0, exact = 0;
    const char* end = ReadPlainDecimal(text.data(), text.data() + text.size(), fast);
    if (!end) continue;
    ++r.taken;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
    if (error != std::errc() || end != stop || std::memcmp(&fast, &exact, sizeof fast) != 0) {
      if (r.differ++ == 0) r.first_difference = number;
    }
  }
}

TEST(PlainDecimal, EveryLandgenNumberUpToTwoIsFromCharsExactly) {
  // Every number landgen's %f writes from -2 to 2: six decimals.
  Reading r;
  char text[32];
  for (int v = 0; v < 2000000; ++v) {
    std::snprintf(text, sizeof text, "%d.%06d", v / 1000000, v % 1000000);
    Compare(text, r);
    Compare(std::string("-") + text, r);
  }
  EXPECT_EQ(r.taken, 8000000u);
  EXPECT_EQ(r.differ, 0u) << r.first_difference;
}

TEST(PlainDecimal, NumbersOfEveryLengthAreFromCharsExactly) {
  // Up to 15 digits, any split between the whole part and the decimals, with the digits
  // drawn at random and near the powers of two (where the floats' spacing changes).
  std::mt19937_64 random(20260101);
  Reading r;
  for (int i = 0; i < 400000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 15);
    const int decimals = static_cast<int>(random() % digits);
    uint64_t value = random() % 1000000000000000ull;
    if (i % 4 == 0) {
      const int bit = static_cast<int>(random() % 49);
      value = (uint64_t{1} << bit) + static_cast<int64_t>(random() % 7) - 3;
    }
    std::string all = std::to_string(value);
    all = std::string(digits > static_cast<int>(all.size()) ? digits - all.size() : 0, '0') + all;
    all = all.substr(all.size() - digits);
    std::string number = decimals ? all.substr(0, digits - decimals) + "." + all.substr(digits - decimals) : all;
    Compare(number, r);
    Compare("-" + number, r);
  }
  EXPECT_GT(r.taken, 1500000u);
  EXPECT_EQ(r.differ, 0u) << r.first_difference;
}

TEST(PlainDecimal, OtherShapesAndUnsureRoundingsAreLeftToFromChars) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"an exponent", "1e5"},  // taken as "1", the caller sees the 'e'
      {"no whole part", ".5"},
      {"no decimals after the point", "5."},
      {"a plus sign", "+5"},
      {"sixteen digits", "1234567890.123456"},
      {"a float midpoint: ties go to even", "16777217"},
      {"a float midpoint with decimals", "16777219.000000"},
      {"no digits", "-"},
  };
  for (const Case& c : cases) {
    float value = 0;
    const char* end = ReadPlainDecimal(c.text, c.text + std::strlen(c.text), value);
    if (std::string(c.name) == "an exponent") {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(*end, 'e');
      continue;
    }
    EXPECT_EQ(end, nullptr) << c.name << ": " << c.text;
  }
}

}  // namespace
