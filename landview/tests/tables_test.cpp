// The constant sine tables, SinByte and CosByte, and the Polar table.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer.h"

namespace {

double Degrees(int k) { return k * 3.14159265358979323846 / 180.0; }

TEST(SineTables, FollowTheirRulesWithTheExceptions) {
  for (int k = 0; k < 450; ++k) {
    int source = k % 6 == 5 ? k + 1 : k;
    EXPECT_EQ(SineTable[k], int16_t(std::trunc(32767 * std::sin(Degrees(source))))) << k;
  }
  for (int k = 0; k < 360; ++k) {
    int source = k % 8 == 7 ? k + 1 : k;
    EXPECT_EQ(ByteSineTable[k], int8_t(std::trunc(127 * std::sin(Degrees(source))))) << k;
    EXPECT_EQ(ByteCosineTable[k], int8_t(std::trunc(127 * std::cos(Degrees(source))))) << k;
  }
  // The exceptions by example: entries 5 and 6 both hold the value for 6 degrees.
  EXPECT_EQ(SineTable[5], 3425);
  EXPECT_EQ(SineTable[6], 3425);
  EXPECT_EQ(SineTable[90], 32767);
  EXPECT_EQ(SineTable[449], 32767);
  EXPECT_EQ(ByteSineTable[7], 17);
  EXPECT_EQ(ByteCosineTable[7], 125);
}

TEST(SineTables, SinByteAndCosByteReduceTheAngle) {
  struct Case {
    int16_t angle;
    int8_t sine, cosine;
  };
  const Case cases[] = {
      {0, 0, 127},     {90, 127, 0},   {270, -127, 0}, {180, 0, -127},
      {400, ByteSineTable[40], ByteCosineTable[40]},   // 400 is read as 40
      {512 + 10, ByteSineTable[10], ByteCosineTable[10]},  // only the low nine bits count
      {511, ByteSineTable[151], ByteCosineTable[151]},
      {-1, ByteSineTable[151], ByteCosineTable[151]},  // 0xFFFF keeps 511
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SinByte(c.angle), c.sine) << c.angle;
    EXPECT_EQ(CosByte(c.angle), c.cosine) << c.angle;
  }
}

TEST(PolarTable, SamplesAndRanges) {
  BuildPolarTable(PolarTable, 35, 35);
  struct Case {
    int row, column;
    int16_t distance, angle;
  };
  const Case cases[] = {
      {0, 0, 1138, 315}, {0, 23, 805, 0},   {23, 0, 805, 270},  {23, 23, 0, 0},
      {23, 45, 770, 90}, {45, 23, 770, 180}, {45, 45, 1088, 135},
      {0, 1, 1113, 317},  // one degree above the exact bearing 316.3, from truncating first
  };
  for (const Case& c : cases) {
    const PolarEntry& e = PolarTable[c.row * ViewWindowSize + c.column];
    EXPECT_EQ(e.distance, c.distance) << c.row << "," << c.column;
    EXPECT_EQ(e.angle, c.angle) << c.row << "," << c.column;
  }
  for (const PolarEntry& e : PolarTable) {
    EXPECT_GE(e.distance, 0);
    EXPECT_LE(e.distance, 1138);
    EXPECT_GE(e.angle, 0);
    EXPECT_LE(e.angle, 359);
  }
}

}  // namespace
