// DrawTerrain: where the cells land, their colours, and what it never touches.
#include <gtest/gtest.h>

#include <vector>

#include "renderer.h"
#include "viewer_fixture.h"

namespace {

struct RenderFixture : ::testing::Test {
  PcPointer pc = FreshPc();
  std::vector<uint8_t> map = std::vector<uint8_t>(HeightMapSize, 0);

  void SetUp() override {
    BuildPolarTable(PolarTable, 35, 35);
    CallBiosSetVideoMode(*pc, 0x13);
    SetModeX(*pc);  // shows 0, draws into 16000
  }
  void FillDrawPage(uint8_t colour) {
    for (int row = 0; row < 200; ++row)
      for (int column = 0; column < 320; ++column)
        pc->vga.planes[column % 4][draw_page + row * 80 + column / 4] = colour;
  }
  int CountColour(uint8_t colour) const {
    int n = 0;
    for (int row = 0; row < 200; ++row)
      for (int column = 0; column < 320; ++column)
        n += PagePixel(*pc, draw_page, row, column) == colour;
    return n;
  }
};

// One cell of the window at height h on a map of another height; where its pixel lands.
TEST_F(RenderFixture, SingleCellsLandWhereTheProjectionPutsThem) {
  struct Case {
    const char* what;
    int window_row, window_column;
    uint8_t height, others;
    int16_t water, heading;
    int row, column;
    uint8_t colour;
  };
  const Case cases[] = {
      {"centre cell at water 0", 23, 23, 0, 255, 0, 0, 149, 160, 1},
      {"centre cell, any heading", 23, 23, 0, 255, 0, 123, 149, 160, 1},
      {"north edge straight ahead, depth 1402", 0, 23, 0, 255, 0, 0, 135, 160, 1},
      {"north edge behind when looking south", 0, 23, 0, 255, 0, 180, 183, 160, 1},
      {"west edge ahead when looking west", 23, 0, 0, 255, 0, 90, 135, 160, 1},
      {"centre cell 50 above water 0", 23, 23, 50, 255, 0, 0, 137, 160, 51},
      {"one unit more water lowers its colour by one", 23, 23, 50, 255, 1, 0, 137, 160, 50},
      {"a cell at the water is water-coloured at the surface", 23, 23, 50, 255, 50, 0, 149, 160, 1},
      {"a cell below the water too", 23, 23, 50, 255, 80, 0, 149, 160, 1},
      {"height 255 with water 0 is written as colour 0", 23, 23, 255, 0, 0, 0, 86, 160, 0},
  };
  for (const Case& c : cases) {
    const int16_t x = 100, y = 60;
    std::fill(map.begin(), map.end(), c.others);
    map[(y + c.window_row) * 256 + x + c.window_column] = c.height;
    FillDrawPage(77);
    DrawTerrainOfMap(*pc, map.data(), x, y, c.water, c.heading);
    EXPECT_EQ(PagePixel(*pc, draw_page, c.row, c.column), c.colour) << c.what;
    if (c.colour == 1) {
      EXPECT_EQ(CountColour(1), 1) << c.what << ": only that cell is water";
    }
  }
}

// Every cell at or below the water is drawn at s = 1; raising the water by one lowers every
// cell above it by one step of colour.
TEST_F(RenderFixture, WaterRecoloursTheWholeFrame) {
  for (int i = 0; i < HeightMapSize; ++i) map[i] = uint8_t(10 + (i * 7 + i / 256 * 3) % 60);
  std::vector<uint8_t> at_water[2];
  for (int16_t water = 0; water < 2; ++water) {
    FillDrawPage(0);
    DrawTerrainOfMap(*pc, map.data(), 30, 40, water, 0);
    for (int row = 0; row < 200; ++row)
      for (int column = 0; column < 320; ++column)
        at_water[water].push_back(PagePixel(*pc, draw_page, row, column));
  }
  int lit[2] = {0, 0};
  for (int w = 0; w < 2; ++w)
    for (uint8_t v : at_water[w]) lit[w] += v != 0;
  EXPECT_GT(lit[0], 1000);
  // The heights 10..69 give colours 11..70 at water 0 and 10..69 at water 1.
  for (int w = 0; w < 2; ++w)
    for (uint8_t v : at_water[w])
      if (v) {
        EXPECT_GE(v, 11 - w);
        EXPECT_LE(v, 70 - w);
      }

  // Water above every cell: all of them at the surface in colour 1.
  FillDrawPage(0);
  DrawTerrainOfMap(*pc, map.data(), 30, 40, 100, 0);
  EXPECT_GT(CountColour(1), 1000);
  EXPECT_EQ(CountColour(1) + CountColour(0), 64000);
}

// Whatever the position and heading, only the draw page is written.
TEST_F(RenderFixture, WritesOnlyIntoTheDrawPage) {
  for (auto& plane : pc->vga.planes)
    for (auto& b : plane) b = 0xAB;
  FillDrawPage(0);
  for (int16_t heading = 0; heading < 360; heading += 15)
    for (int16_t corner : {0, 103, 206}) DrawTerrain(*pc, corner, int16_t(206 - corner), 0, heading);
  for (int p = 0; p < 4; ++p)
    for (int offset = 0; offset < 65536; ++offset)
      if (offset < draw_page || offset >= draw_page + 16000) {
        ASSERT_EQ(pc->vga.planes[p][offset], 0xAB) << p << " " << offset;
      }
  EXPECT_GT(CountColour(0), 0);
  EXPECT_LT(CountColour(0), 64000);
}

}  // namespace
