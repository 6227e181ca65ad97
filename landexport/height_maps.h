// The outputs that take the landscape as a picture of its grid: the 16-bit height map
// (.png) of the values HeightValue gives (height_picture.h), the same values raw (.r16),
// the heights as 32-bit floats (.exr) and the coloured preview seen from above. Each has
// one pixel per grid point; the height maps take their rows from the height picture
// (height_picture.h), which says which edge comes first, and write the whole of it or one
// tile's window. All of them need a square grid (Landscape::grid_size).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "height_picture.h"
#include "landscape.h"
#include "output_file.h"

// The part of the height picture one file shows: all of it, or one tile.
struct PictureWindow {
  uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// The height range the values stand for, as the PNG's HeightRange text: "zmin zmax"
// (%g each); "0 255" for an include file.
void DescribeHeightRange(const Landscape& land, char text[64]);

bool WriteHeightPng(const Landscape& land, const HeightPicture& picture, const PictureWindow& window,
                    OutputFile& out);
bool WriteHeightRaw(const Landscape& land, const HeightPicture& picture, const PictureWindow& window,
                    OutputFile& out);
bool WriteHeightExr(const HeightPicture& picture, const PictureWindow& window, OutputFile& out);

// The colour picture, north up like every picture: the material of the first triangle of
// the grid cell north-east of each point (the north row and the east column take their
// neighbours'), or without materials water at the lowest height and ground coloured by
// height above it; lit by a hill shade from the north-west (the top left of the picture);
// averaged down to at most 1024 pixels a side. The heights are land's grid's, the
// materials land's.
bool WritePreviewPng(const Landscape& land, const HeightGrid& grid, bool pad, OutputFile& out);

// The preview without --pad as the bytes of its PNG, for a texture. False with why (a
// libpng failure).
bool MakePreviewPng(const Landscape& land, const HeightGrid& grid, std::string& bytes, std::string& why);

// The kinds of PNG pixel the maps are written in; 16-bit samples are big-endian in a row.
enum class PngPixels : uint8_t { Grey8, Grey16, Rgb8, Rgb16, Rgba8 };

// Writes a width x height picture whose row y make_row fills. False with out.error set.
bool WritePicturePng(OutputFile& out, uint32_t width, uint32_t height, PngPixels pixels,
                     const std::function<void(uint32_t y, uint8_t* row)>& make_row);

// A side x side 16-bit grey PNG of values (row by row) with one tEXt entry key = text.
bool WriteGreyPng(OutputFile& out, uint32_t side, const std::vector<uint16_t>& values, const char* key,
                  const char* text);
