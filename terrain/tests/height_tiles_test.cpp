// Cutting a map into tiles that share their borders: the counts read, the sides that work
// and the nearest ones offered when a side does not, and the names made from the pattern.
#include <gtest/gtest.h>

#include <string>

#include "height_tiles.h"

namespace {

TEST(TileCounts, ReadOnlyTwoWholeCountsInRange) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t columns, rows;
  } cases[] = {{"4x4", true, 4, 4},   {"1x1", true, 1, 1},  {"3x2", true, 3, 2}, {"4096x1", true, 4096, 1},
               {"4097x1", false, 0, 0}, {"0x4", false, 0, 0}, {"4", false, 0, 0},  {"4x", false, 0, 0},
               {"x4", false, 0, 0},   {"4X4", false, 0, 0}, {"4x4x4", false, 0, 0}, {"-1x4", false, 0, 0},
               {" 4x4", false, 0, 0}, {"", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t columns = 0, rows = 0;
    ASSERT_EQ(ReadTileCounts(c.text, columns, rows), c.ok);
    if (c.ok) {
      EXPECT_EQ(columns, c.columns);
      EXPECT_EQ(rows, c.rows);
    }
  }
}

TEST(PlanTiles, SidesThatDivideGiveTilesSharingTheirBorders) {
  struct Case {
    uint32_t map_width, map_height, columns, rows, width, height;
  } cases[] = {{8129, 8129, 2, 2, 4065, 4065}, {257, 257, 4, 4, 65, 65}, {257, 257, 1, 1, 257, 257},
               {13, 13, 3, 2, 5, 7},           {3, 3, 2, 2, 2, 2},      {9, 4, 2, 3, 5, 2},
               {4, 9, 3, 1, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.map_width) + " x " + std::to_string(c.map_height) + " " + std::to_string(c.columns) +
                 "x" + std::to_string(c.rows));
    TileGrid tiles;
    std::string why;
    ASSERT_TRUE(PlanTiles(c.map_width, c.map_height, c.columns, c.rows, tiles, why)) << why;
    EXPECT_EQ(tiles.width, c.width);
    EXPECT_EQ(tiles.height, c.height);
    // The last tile ends on the map's last point.
    EXPECT_EQ((tiles.columns - 1) * (tiles.width - 1) + tiles.width, c.map_width);
    EXPECT_EQ((tiles.rows - 1) * (tiles.height - 1) + tiles.height, c.map_height);
  }
}

TEST(PlanTiles, OtherSidesAreRefusedWithTheNearestThatWork) {
  struct Case {
    uint32_t side, columns, rows;
    const char* why;
  } cases[] = {
      {256, 4, 4, "--tiles 4x4 needs a side of 4k + 1 points, which 256 is not: --size 253 or --size 257 would do"},
      {256, 3, 2, "--tiles 3x2 needs a side of 6k + 1 points, which 256 is not: --size 253 or --size 259 would do"},
      {4, 4, 4, "--tiles 4x4 needs a side of 4k + 1 points, which 4 is not: --size 5 would do"},
      {1, 1, 1, "--tiles 1x1 needs a side of 1k + 1 points, which 1 is not: --size 2 would do"},
  };
  for (const Case& c : cases) {
    TileGrid tiles;
    std::string why;
    EXPECT_FALSE(PlanTiles(c.side, c.side, c.columns, c.rows, tiles, why));
    EXPECT_EQ(why, c.why);
  }
  // A rectangle names the side that does not divide.
  const struct {
    uint32_t width, height, columns, rows;
    const char* why;
  } rectangles[] = {
      {10, 9, 2, 2, "--tiles 2x2 needs a width of 2k + 1 points, which 10 is not"},
      {9, 11, 2, 3, "--tiles 2x3 needs a height of 3k + 1 points, which 11 is not"},
      {9, 1, 2, 1, "--tiles 2x1 needs a height of 1k + 1 points, which 1 is not"},
  };
  for (const auto& r : rectangles) {
    TileGrid tiles;
    std::string why;
    EXPECT_FALSE(PlanTiles(r.width, r.height, r.columns, r.rows, tiles, why));
    EXPECT_EQ(why, r.why);
  }
}

TEST(TileName, EveryPlaceHolderIsReplaced) {
  EXPECT_EQ(TileName("land_x{x}_y{y}.png", 3, 12), "land_x3_y12.png");
  EXPECT_EQ(TileName("{y}/{x}-{x}.r16", 0, 1), "1/0-0.r16");
  EXPECT_TRUE(HasTilePattern("a{y}{x}.png"));
  EXPECT_FALSE(HasTilePattern("a{x}.png"));
  EXPECT_TRUE(NamesTilePlace("a{x}.png"));
  EXPECT_FALSE(NamesTilePlace("a{X}{Y}.png"));
}

}  // namespace
