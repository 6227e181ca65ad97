#include "height_picture.h"

#include <algorithm>
#include <cmath>

bool GridStartsNorth(const Landscape&) { return false; }

bool PictureStartsNorth(const Landscape&) { return true; }

bool RowsRunFromNorth(const Landscape& land, FirstRow first) {
  switch (first) {
    case FirstRow::North: return true;
    case FirstRow::South: return false;
    case FirstRow::Picture: break;
  }
  return PictureStartsNorth(land);
}

uint32_t GridRowOfPictureRow(const Landscape& land, bool from_north, uint32_t y) {
  const uint32_t n = land.grid_size;
  const uint32_t row = std::min(y, n - 1);
  return from_north == GridStartsNorth(land) ? row : n - 1 - row;
}

HeightPicture MakeHeightPicture(const Landscape& land, bool pad, FirstRow first) {
  HeightPicture picture;
  const uint32_t n = land.grid_size;
  picture.side = n + (pad ? 1 : 0);
  picture.from_north = RowsRunFromNorth(land, first);
  picture.heights.resize(size_t{picture.side} * picture.side);
  const float* p = land.positions.begin();
  for (uint32_t y = 0; y < picture.side; ++y) {
    const float* row = p + size_t{GridRowOfPictureRow(land, picture.from_north, y)} * n * 3;
    float* to = picture.heights.data() + size_t{y} * picture.side;
    for (uint32_t x = 0; x < picture.side; ++x) to[x] = row[size_t{std::min(x, n - 1)} * 3 + 2];
  }
  return picture;
}

uint16_t HeightValue(const Landscape& land, float z) {
  if (land.from_include) return static_cast<uint16_t>(double(z) * 257);
  const double range = double(land.zmax) - double(land.zmin);
  if (range > 0) return static_cast<uint16_t>(std::floor((double(z) - land.zmin) / range * 65535 + 0.5));
  return 0;
}

void HeightValueSpan(const Landscape& land, double& at_0, double& at_65535) {
  at_0 = land.from_include ? 0 : land.zmin;
  at_65535 = land.from_include ? 255 : land.zmax;
}

std::vector<uint16_t> MakeHeightValues(const Landscape& land, uint32_t& side) {
  const HeightPicture picture = MakeHeightPicture(land, false, FirstRow::Picture);
  side = picture.side;
  std::vector<uint16_t> values(picture.heights.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = HeightValue(land, picture.heights[i]);
  return values;
}
