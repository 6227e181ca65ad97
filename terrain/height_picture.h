// A square height grid as a picture: which edge is north, which grid row each picture row
// shows, the heights in that order, and the 16-bit values they are written as. Every height-map output (the 16-bit maps, the raw
// and float ones, their tiles and their descriptions) takes its rows from here, so the way
// pictures are turned is decided in one place.
//
// North is the largest Y, the grid's last row, of every landscape: a scene's, and an
// include file's, whose map row 0 (north, as the viewer flies it) the reader puts there.
// Column 0 is the west edge.
#pragma once

#include <cstdint>
#include <vector>

#include "landscape.h"

// Whether grid row 0 is the north edge: never, it is the south edge of every landscape.
bool GridStartsNorth(const Landscape& land);

// Whether a picture's row 0 is the north edge when nothing else is asked for: always, north
// is up in every picture. This is the one place to change to turn them.
bool PictureStartsNorth(const Landscape& land);

// Which edge the first row of a written map is.
enum class FirstRow : uint8_t { Picture, North, South };

// Whether rows run from north for that choice.
bool RowsRunFromNorth(const Landscape& land, FirstRow first);

// The grid row that picture row y shows, the rows running from north when from_north. Rows
// past the grid's last (the one --pad adds) repeat the picture's last row.
uint32_t GridRowOfPictureRow(const Landscape& land, bool from_north, uint32_t y);

struct HeightPicture {
  uint32_t side = 0;           // points a side
  bool from_north = true;      // row 0 is the north edge (else the south edge)
  std::vector<float> heights;  // side x side, row 0 first, column 0 (west) first
};

// The landscape's heights (Z, in scene units) in picture order; pad adds a last row and
// column repeating the ones before. land must be a square grid (grid_size at least 2).
// Throws std::bad_alloc.
HeightPicture MakeHeightPicture(const Landscape& land, bool pad, FirstRow first);

// The 16-bit value of a height. From a scene the lowest point is 0 and the highest 65535,
// linear between (floor(x + 0.5) of the share times 65535); a flat grid is all 0. From an
// include file each value is its height times 257 (a byte's 0 to 255 as 0 to 65535).
uint16_t HeightValue(const Landscape& land, float z);

// The heights the 16-bit values 0 and 65535 stand for: zmin and zmax, or 0 and 255 from an
// include file.
void HeightValueSpan(const Landscape& land, double& at_0, double& at_65535);

// The 16-bit values of the whole picture as a height map shows them (north up, no padding):
// side x side, row 0 first, column 0 first; the samples the viewer makes its map of, the
// same as the 16-bit PNG of the landscape holds. land must be a square grid. Throws
// std::bad_alloc.
std::vector<uint16_t> MakeHeightValues(const Landscape& land, uint32_t& side);
