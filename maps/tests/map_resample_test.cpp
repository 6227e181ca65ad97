// A grid of heights made into a map: the same bytes as the image rule gives for the same
// samples, read from the grid's last row (north) down, for grids above, at and below the
// map's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map_resample.h"

namespace {

using Map = std::vector<uint8_t>;

// Uneven whole values of a grid point, small enough for 16-bit samples.
unsigned Height(uint32_t x, uint32_t y) { return (x * 7 + y * 13 + (x * y) % 17) % 300; }

TEST(MapResample, AGridIsTheImageOfItsRowsFromNorthToSouth) {
  struct Case {
    const char* name;
    uint32_t n;
  };
  const Case cases[] = {{"larger than the map", 1024}, {"the map's size", 256}, {"smaller than the map", 64}};
  for (const Case& c : cases) {
    std::vector<float> grid(size_t(c.n) * c.n);
    MapImageSamples image{.width = c.n, .height = c.n, .bit_depth = 16, .samples = {}};
    image.samples.resize(grid.size());
    for (uint32_t y = 0; y < c.n; ++y)
      for (uint32_t x = 0; x < c.n; ++x) {
        grid[size_t(y) * c.n + x] = float(Height(x, y));
        image.samples[size_t(c.n - 1 - y) * c.n + x] = uint16_t(Height(x, y));
      }
    Map from_grid(MapIncludeValues), from_image(MapIncludeValues);
    ResampleHeightGrid(grid.data(), c.n, from_grid.data());
    ResampleMapImage(image, from_image.data());
    EXPECT_EQ(from_grid, from_image) << c.name;
  }
}

TEST(MapResample, NorthIsTheFirstRowAndHeightsAreScaledTo166) {
  // Heights rising to the north (with y), fractional and below zero.
  const uint32_t n = 512;
  std::vector<float> grid(size_t(n) * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) grid[size_t(y) * n + x] = -3.25f + 0.5f * float(y);
  Map map(MapIncludeValues);
  ResampleHeightGrid(grid.data(), n, map.data());
  EXPECT_EQ(map[0], MapImageTop);
  EXPECT_EQ(map[255], MapImageTop);
  EXPECT_EQ(map[255 * 256], 0);
  EXPECT_EQ(map[128 * 256 + 9], 83);  // grid rows 254 and 255 average 124: (124 + 3) * 166 / 255 = 82.7
}

TEST(MapResample, AGridThatLooksLikeAnExportedMapIsStillScaled) {
  // 256 x 256 whole heights, each a multiple of 257 up to 100 * 257: an image of 16-bit
  // samples would give v / 257 as it is, a grid is scaled to 0..166 like any other.
  const uint32_t n = 256;
  std::vector<float> grid(size_t(n) * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) grid[size_t(y) * n + x] = float(257 * ((x + y) % 101));
  Map map(MapIncludeValues);
  ResampleHeightGrid(grid.data(), n, map.data());
  EXPECT_EQ(*std::max_element(map.begin(), map.end()), MapImageTop);
}

}  // namespace
