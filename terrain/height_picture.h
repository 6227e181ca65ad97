// A square height grid as a picture: which edge is north, which grid row each picture row
// shows, and the heights in that order. Every height-map output (the 16-bit maps, the raw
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
