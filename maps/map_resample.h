// Any grid of height samples turned into the 256 x 256 bytes of a map: the rule the viewer
// applies to every map that is not an include file (a PNG height map, a grown landscape).
//
// The samples are resampled to 256 x 256 cells, in double: along an axis of 256 samples or
// more each cell is the area average of the samples it covers (a sample on a cell border
// counts with the part of it inside); along a shorter axis it is bilinear, sampled at the
// cell's centre with the edge samples held beyond the edge. A non-square grid is stretched
// to the square. Last the resampled values a are scaled to the range landgen's maps have:
// byte = floor((a - lo) * 166 / (hi - lo) + 0.5), lo and hi the lowest and the highest a; a
// flat grid gives all 0.
//
// One exception: a 256 x 256 grid of 16-bit samples that are all multiples of 257 and at
// most 166 * 257 (a map written out as a 16-bit PNG, each byte * 257) gives the bytes
// v / 257 as they are, so it flies as the same map.
//
// Plain arithmetic, no libraries: the browser page's build has it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map_include.h"

// The highest byte of a map made from samples (the highest point of landgen's maps).
constexpr int MapImageTop = 166;

// Gray samples of an image, row by row from the top, as read (0..255 or 0..65535).
struct MapImageSamples {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;  // 8 or 16 after expansion
  std::vector<uint16_t> samples;
};

// Resamples and scales samples into map as described above.
void ResampleMapImage(const MapImageSamples& image, uint8_t map[MapIncludeValues]);

// The same for an n x n grid of heights, element (x, y) at y * n + x, the rows taken from
// the last (y = n - 1) to the first: map row 0 is the grid's largest y, its north.
void ResampleHeightGrid(const float* heights, uint32_t n, uint8_t map[MapIncludeValues]);

// The same a row at a time (for a reader that decodes rows one by one): start, add the
// rows from the top, each `width` samples, then finish. bit_depth 16 lets the exception
// above apply; the rows of doubles never take it.
constexpr uint32_t MapResampleSide = 256;

// One source sample's share of one cell along an axis.
struct Tap {
  uint32_t source;
  uint32_t cell;
  double weight;
};

// The state of a resampling: each row is resampled across, then added with its weights into
// the cells of the rows it falls in.
struct MapResampler {
  uint32_t width = 0, height = 0;
  std::vector<Tap> across;
  std::vector<Tap> down;  // sorted by source row
  size_t next_down = 0;
  uint32_t rows_added = 0;
  std::vector<double> cells = std::vector<double>(MapResampleSide * MapResampleSide, 0.0);
  double row_cells[MapResampleSide];
  // The ×257 exception: only a 256 x 256 16-bit image can qualify.
  bool bytes_times_257 = false;
  std::vector<uint8_t> direct;
};

void StartMapResampling(MapResampler& r, uint32_t width, uint32_t height, int bit_depth);
void AddMapRow(MapResampler& r, const uint16_t* row);
void AddMapRow(MapResampler& r, const double* row);
void FinishMapResampling(const MapResampler& r, uint8_t map[MapIncludeValues]);
