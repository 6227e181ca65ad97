// The command line: value conversions, option characters and letters, the settling step.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Overflow is expected to keep the low 32 bits: 99999999999 - 23 × 4294967296 = 1215752191, and
// 2147483648 becomes INT32_MIN. Leading white space and one sign are accepted; text without a
// digit after them gives 0, as in "--3".
TEST(OptionValues, IntegerConversionWrapsIn32BitsAndStopsAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"8", 8},           {"8x", 8},          {"abc", 0},       {"", 0},
      {" \t-12", -12},    {"+7", 7},          {"-", 0},         {"\n5", 0},
      {"4294967297", 1},  {"2147483648", INT32_MIN},            {"-4294967295", 1},
      {"99999999999", 1215752191},            {"0x10", 0},      {"--3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIntegerValue(c.text), c.value) << '"' << c.text << '"';
}

// Unlike strtod, the conversion must not take hexadecimal, "inf" or "nan": "0x1" stops at the x
// and gives 0. An exponent without digits is dropped, so "1e+" is 1.
TEST(OptionValues, DecimalConversionAcceptsOnlySignDigitsPointAndExponent) {
  struct Case {
    const char* text;
    float value;
  };
  // The range limits are those of float: 1e39 overflows to infinity and 1e-50 underflows to 0.
  const Case cases[] = {
      {".25", 0.25f},        {"1e-1", 0.1f},      {"1e", 1.0f},          {"1e+", 1.0f},
      {"2.5E2x", 250.0f},    {"-0.5", -0.5f},     {"  +3.", 3.0f},       {"0x1", 0.0f},
      {"inf", 0.0f},         {"nan", 0.0f},       {"-inf", 0.0f},        {".", 0.0f},
      {"", 0.0f},            {"abc", 0.0f},       {"1.001", 1.001f},     {"0.0000000001", 1e-10f},
      {"1e39", std::numeric_limits<float>::infinity()},   {"1e-50", 0.0f},     {"\n0.35", 0.35f},     {"5.e1", 50.0f},
  };
  // The comparison is exact, with no tolerance, but -0.0 equals 0.0, so the sign of a zero is not
  // checked.
  for (const Case& c : cases) EXPECT_EQ(ReadDecimalValue(c.text), c.value) << '"' << c.text << '"';
  // Rounded through the nearest double, not straight to float.
  EXPECT_EQ(ReadDecimalValue("0.1"), static_cast<float>(0.1));
}

// The list holds the options alone, without a program name in front; an empty list stands for a
// run without options.
RunParameters Read(const std::vector<const char*>& args) {
  return ReadRunParameters(static_cast<int>(args.size()), args.data());
}

// These defaults are also printed on the first help page, so a change here concerns that text too.
TEST(RunParameters, DefaultsAndTheDefaultName) {
  const RunParameters p = Read({});
  EXPECT_EQ(p.Filename, "FRACTAL.ASC");
  EXPECT_EQ(p.Iterations, 4);
  EXPECT_EQ(p.Materials, 1);
  EXPECT_EQ(p.WaterLevel, 0.40f);
  EXPECT_EQ(p.SnowLevel, 1.00f);
  EXPECT_EQ(p.Variable, 2.00f);
  EXPECT_EQ(p.XSize, 200);
  EXPECT_EQ(p.YSize, 200);
  EXPECT_EQ(p.ZSize, 200);
  EXPECT_EQ(p.FileType, 0);
}

TEST(RunParameters, OptionCharactersLettersAndLaterValues) {
  EXPECT_EQ(Read({"-i8"}).Iterations, 8);
  EXPECT_EQ(Read({"-I8"}).Iterations, 8);
  EXPECT_EQ(Read({"/i8"}).Iterations, 8);
  EXPECT_EQ(Read({"\\i8"}).Iterations, 8);
  EXPECT_EQ(Read({"-i8", "-i6"}).Iterations, 6);
  // The value is narrowed to 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Read({"-i70000"}).Iterations, 4464);
  EXPECT_EQ(Read({"-x-3"}).XSize, -3);
  EXPECT_EQ(Read({"-m5"}).Materials, 5);
  EXPECT_EQ(Read({"-M0"}).Materials, 0);
  EXPECT_EQ(Read({"-w.25", "-S0.5", "-v3"}).SnowLevel, 0.5f);
  EXPECT_EQ(Read({"-Z77", "-y12"}).ZSize, 77);
  EXPECT_EQ(Read({"-nMixed/Case.Asc"}).Filename, "Mixed/Case.Asc");
  const std::string long_name(120, 'a');
  EXPECT_EQ(Read({("-n" + long_name).c_str()}).Filename, long_name);  // kept whole; the writer refuses it
}

// The include file's presets must win over options on either side of -t1, so they can be applied
// only after the whole line is read. Variable has no preset and keeps its 3.5, and a name given
// with -n is kept.
TEST(RunParameters, SettlingGivesNamesAndIncludeFilePresetsWhateverTheOrder) {
  const RunParameters inc = Read({"-i4", "-x100", "-w0.9", "-s0.5", "-m1", "-t1", "-y3", "-z4", "-v3.5"});
  EXPECT_EQ(inc.Filename, "FRACTAL.INC");
  EXPECT_EQ(inc.Iterations, 8);
  EXPECT_EQ(inc.XSize, 256);
  EXPECT_EQ(inc.YSize, 256);
  EXPECT_EQ(inc.ZSize, 256);
  EXPECT_EQ(inc.WaterLevel, 0.35f);
  EXPECT_EQ(inc.SnowLevel, 1.00f);
  EXPECT_EQ(inc.Materials, 0);
  EXPECT_EQ(inc.Variable, 3.5f);
  EXPECT_EQ(Read({"-t1", "-nLAND.INC"}).Filename, "LAND.INC");

  // The type is narrowed to a signed 8-bit value before it is used: 256 becomes 0 and so gets the
  // .ASC name, 255 becomes -1, and 257 becomes 1.
  const RunParameters wrapped = Read({"-t256"});
  EXPECT_EQ(wrapped.FileType, 0);
  EXPECT_EQ(wrapped.Filename, "FRACTAL.ASC");
  EXPECT_EQ(Read({"-t255"}).FileType, -1);
  EXPECT_EQ(Read({"-t257"}).FileType, 1);

  // A type other than 0 and 1 gets neither a default name nor presets, so the iterations stay at
  // 5.
  const RunParameters other = Read({"-t2", "-i5"});
  EXPECT_EQ(other.Filename, "");
  EXPECT_EQ(other.Iterations, 5);
  // An empty -n discards the earlier name, and settling then fills in the default as if none had
  // been given.
  EXPECT_EQ(Read({"-nX.ASC", "-n"}).Filename, "FRACTAL.ASC");
}

}  // namespace
