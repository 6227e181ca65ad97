// The outputs that take the landscape as a picture of its grid: the 16-bit height map
// (.png), the same values raw (.r16) and the coloured preview seen from above. Each has one
// pixel per grid point, north up: picture row 0 is the grid's last row (the largest Y) and
// its last row grid row 0, column 0 grid column 0 (west). All of them need a square grid
// (Landscape::grid_size).
#pragma once

#include <cstdint>
#include <vector>

#include "landscape.h"
#include "output_file.h"

// The 16-bit value of every grid point, picture row by picture row from the north, side x
// side of them (side is the grid's size, one more with pad, the picture's last row and
// column then repeated). From a scene the lowest
// point is 0 and the highest 65535, linear between; a flat grid is all 0. From an include
// file each value is its byte times 257.
std::vector<uint16_t> MakeHeightValues(const Landscape& land, bool pad, uint32_t& side);

// The height range the values stand for, as the PNG's HeightRange text: "zmin zmax"
// (%g each); "0 255" for an include file.
void DescribeHeightRange(const Landscape& land, char text[64]);

bool WriteHeightPng(const Landscape& land, bool pad, OutputFile& out);
bool WriteHeightRaw(const Landscape& land, bool pad, OutputFile& out);

// The colour picture: the material of the first triangle of the grid cell north-east of
// each point (the north row and the east column take their neighbours'), or without materials water at the lowest height and
// ground coloured by height above it; lit by a hill shade from the north-west (the top left
// of the picture); averaged down to at most 1024 pixels a side.
bool WritePreviewPng(const Landscape& land, bool pad, OutputFile& out);
