// A square height map cut into columns x rows tiles that share their border rows and
// columns, so that neighbours meet without a seam: a side of S points makes tiles of
// (S - 1) / columns + 1 points across and (S - 1) / rows + 1 down, tile x starting at point
// x * (width - 1). Tile (0, 0) holds the map's first row and column; x counts across, y
// down the rows in the order the map's file has them.
//
// Each tile's file name comes from a pattern holding {x} and {y} ("land_x{x}_y{y}.png").
#pragma once

#include <cstdint>
#include <string>

struct TileGrid {
  uint32_t columns = 1, rows = 1;  // tiles across and down
  uint32_t width = 0, height = 0;  // points per tile across and down
};

// Most tiles a side: more would make tiles of a single point.
constexpr uint32_t MaxTilesAcross = 4096;

// Reads "CxR" (two whole numbers from 1 to MaxTilesAcross, "4x4"). False on anything else.
bool ReadTileCounts(const std::string& text, uint32_t& columns, uint32_t& rows);

// The tiles of a side-point map. False with why when side - 1 is not a multiple of the
// counts ("--tiles 3x3 needs a side of 3k + 1 points; 256 is not: --size 253 or --size
// 256 + 3 = ..."), naming the nearest sides below and above that work.
bool PlanTiles(uint32_t side, uint32_t columns, uint32_t rows, TileGrid& tiles, std::string& why);

// Whether the pattern names both {x} and {y}, and whether it names either.
bool HasTilePattern(const std::string& pattern);
bool NamesTilePlace(const std::string& pattern);

// The pattern with every {x} and {y} replaced by the tile's numbers.
std::string TileName(const std::string& pattern, uint32_t x, uint32_t y);
