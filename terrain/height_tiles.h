// A height map cut into columns x rows tiles that share their border rows and columns, so
// that neighbours meet without a seam: a map of W x H points makes tiles of (W - 1) /
// columns + 1 points across and (H - 1) / rows + 1 down, tile x starting at point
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

// The tiles of a map of width x height points. False with why when width - 1 is not a
// multiple of the columns or height - 1 of the rows: for a square ("--tiles 3x3 needs a
// side of 3k + 1 points, which 256 is not: --size 253 or --size 259 would do") naming the
// nearest sides below and above that work, for a rectangle the side that does not divide.
bool PlanTiles(uint32_t width, uint32_t height, uint32_t columns, uint32_t rows, TileGrid& tiles, std::string& why);

// Whether the pattern names both {x} and {y}, and whether it names either.
bool HasTilePattern(const std::string& pattern);
bool NamesTilePlace(const std::string& pattern);

// The pattern with every {x} and {y} replaced by the tile's numbers.
std::string TileName(const std::string& pattern, uint32_t x, uint32_t y);
