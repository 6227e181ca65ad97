// A square height grid (height_grid.h) as a picture: which edge is north, which grid row
// each picture row shows, the heights in that order, and the 16-bit values they are
// written as. Every height-map output (the 16-bit maps, the raw
// and float ones, their tiles and their descriptions) takes its rows from here, so the way
// pictures are turned is decided in one place.
//
// North is the largest Y of every landscape: a scene's, and an include file's, whose map
// row 0 (north, as the viewer flies it) the reader puts there. The grid says which of its
// rows is north (HeightGrid::north_first; a landscape's mesh has it last). Column 0 is the
// west edge.
#pragma once

#include <cstdint>
#include <vector>

#include "height_grid.h"
#include "landscape.h"

// Whether a picture's row 0 is the north edge when nothing else is asked for: always, north
// is up in every picture. This is the one place to change to turn them.
bool PictureStartsNorth();

// Which edge the first row of a written map is.
enum class FirstRow : uint8_t { Picture, North, South };

// Whether rows run from north for that choice.
bool RowsRunFromNorth(FirstRow first);

// The row of a grid of rows rows (its row 0 the north edge when grid_north_first) that
// picture row y shows, the picture's rows running from north when from_north. Rows past
// the grid's last (the one --pad adds) repeat the picture's last row.
uint32_t RowOfPictureRow(uint32_t rows, bool grid_north_first, bool from_north, uint32_t y);

// The same for the grid's own rows and row order.
uint32_t GridRowOfPictureRow(const HeightGrid& grid, bool from_north, uint32_t y);

struct HeightPicture {
  uint32_t side = 0;           // points a side
  bool from_north = true;      // row 0 is the north edge (else the south edge)
  std::vector<float> heights;  // side x side, row 0 first, column 0 (west) first
};

// The grid's heights (Z, in scene units) in picture order; pad adds a last row and column
// repeating the ones before. The grid must be a square of at least 2 points a side. Throws
// std::bad_alloc.
HeightPicture MakeHeightPicture(const HeightGrid& grid, bool pad, FirstRow first);

// The 16-bit value of a height. From a scene the lowest point is 0 and the highest 65535,
// linear between (floor(x + 0.5) of the share times 65535); a flat grid is all 0. From an
// include file each value is its height times 257 (a byte's 0 to 255 as 0 to 65535).
uint16_t HeightValue(const Landscape& land, float z);

// The heights the 16-bit values 0 and 65535 stand for: zmin and zmax, or 0 and 255 from an
// include file.
void HeightValueSpan(const Landscape& land, double& at_0, double& at_65535);

// The 16-bit values of the whole picture as a height map shows them (north up, no padding):
// side x side, row 0 first, column 0 first; the samples the viewer makes its map of, the
// same as the 16-bit PNG of the landscape holds, of its grid (MakeHeightGrid). land must be
// a square grid. Throws std::bad_alloc.
std::vector<uint16_t> MakeHeightValues(const Landscape& land, uint32_t& side);
