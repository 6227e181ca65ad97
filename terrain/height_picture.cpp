#include "height_picture.h"

#include <algorithm>
#include <cmath>

bool PictureStartsNorth() { return true; }

bool RowsRunFromNorth(FirstRow first) {
  switch (first) {
    case FirstRow::North: return true;
    case FirstRow::South: return false;
    case FirstRow::Picture: break;
  }
  return PictureStartsNorth();
}

uint32_t RowOfPictureRow(uint32_t rows, bool grid_north_first, bool from_north, uint32_t y) {
  const uint32_t row = std::min(y, rows - 1);
  return from_north == grid_north_first ? row : rows - 1 - row;
}

uint32_t GridRowOfPictureRow(const HeightGrid& grid, bool from_north, uint32_t y) {
  return RowOfPictureRow(grid.rows, grid.north_first, from_north, y);
}

HeightPicture MakeHeightPicture(const HeightGrid& grid, bool pad, FirstRow first) {
  HeightPicture picture;
  const uint32_t n = grid.cols;
  picture.side = n + (pad ? 1 : 0);
  picture.from_north = RowsRunFromNorth(first);
  picture.heights.resize(size_t{picture.side} * picture.side);
  for (uint32_t y = 0; y < picture.side; ++y) {
    const float* row = grid.heights.data() + size_t{GridRowOfPictureRow(grid, picture.from_north, y)} * n;
    float* to = picture.heights.data() + size_t{y} * picture.side;
    for (uint32_t x = 0; x < picture.side; ++x) to[x] = row[std::min(x, n - 1)];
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
  const HeightPicture picture = MakeHeightPicture(MakeHeightGrid(land), false, FirstRow::Picture);
  side = picture.side;
  std::vector<uint16_t> values(picture.heights.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = HeightValue(land, picture.heights[i]);
  return values;
}
