#include "map_resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace {

constexpr uint32_t MapSide = MapResampleSide;

// The taps of the 256 cells along an axis of n pixels, cell by cell: the pixels each cell
// covers, weighted by the length of them inside it (n >= 256; the weights add up to the
// cell's length, n / 256), or the two pixels around the cell's centre (n < 256; the weights
// add up to 1). Cell borders fall on multiples of 1/256 pixel, so every weight and, for
// images of up to 2^32 pixels, every weighted sum is exact and a flat image stays flat.
double CellWeight(uint32_t n) { return n >= MapSide ? double(n) / MapSide : 1.0; }

std::vector<Tap> AxisTaps(uint32_t n) {
  std::vector<Tap> taps;
  const double size = double(n) / MapSide;  // a cell's length in pixels; exact
  for (uint32_t cell = 0; cell < MapSide; ++cell) {
    if (n >= MapSide) {
      const double begin = cell * size, end = (cell + 1) * size;
      for (uint32_t p = uint32_t(begin); p < n && p < end; ++p) {
        double overlap = std::min(end, double(p) + 1) - std::max(begin, double(p));
        if (overlap > 0) taps.push_back({p, cell, overlap});
      }
    } else {
      double x = std::clamp((cell + 0.5) * size - 0.5, 0.0, double(n - 1));
      uint32_t left = uint32_t(x);
      double f = x - left;
      taps.push_back({left, cell, 1 - f});
      if (f > 0) taps.push_back({left + 1, cell, f});
    }
  }
  return taps;
}

}  // namespace

void StartMapResampling(MapResampler& r, uint32_t width, uint32_t height, int bit_depth) {
  r.width = width;
  r.height = height;
  r.across = AxisTaps(width);
  r.down = AxisTaps(height);
  std::stable_sort(r.down.begin(), r.down.end(),
                   [](const Tap& a, const Tap& b) { return a.source < b.source; });
  r.bytes_times_257 = bit_depth == 16 && width == MapSide && height == MapSide;
  if (r.bytes_times_257) r.direct.reserve(MapSide * MapSide);
}

namespace {

template <typename Sample>
void AddSampleRow(MapResampler& r, const Sample* row) {
  std::fill(std::begin(r.row_cells), std::end(r.row_cells), 0.0);
  for (const Tap& t : r.across) r.row_cells[t.cell] += t.weight * row[t.source];
  for (; r.next_down < r.down.size() && r.down[r.next_down].source == r.rows_added; ++r.next_down) {
    const Tap& t = r.down[r.next_down];
    double* cells = &r.cells[size_t(t.cell) * MapSide];
    for (uint32_t c = 0; c < MapSide; ++c) cells[c] += t.weight * r.row_cells[c];
  }
  if constexpr (!std::is_same_v<Sample, uint16_t>) {
    r.bytes_times_257 = false;
  } else if (r.bytes_times_257) {
    for (uint32_t c = 0; c < MapSide && r.bytes_times_257; ++c) {
      if (row[c] % 257 != 0 || row[c] > MapImageTop * 257)
        r.bytes_times_257 = false;
      else
        r.direct.push_back(uint8_t(row[c] / 257));
    }
  }
  ++r.rows_added;
}

}  // namespace

void AddMapRow(MapResampler& r, const uint16_t* row) { AddSampleRow(r, row); }

void AddMapRow(MapResampler& r, const double* row) { AddSampleRow(r, row); }

void FinishMapResampling(const MapResampler& r, uint8_t map[MapIncludeValues]) {
  if (r.bytes_times_257) {
    std::copy(r.direct.begin(), r.direct.end(), map);
    return;
  }
  const double area = CellWeight(r.width) * CellWeight(r.height);
  std::vector<double> average(r.cells.size());
  for (size_t i = 0; i < average.size(); ++i) average[i] = r.cells[i] / area;
  auto [low, high] = std::minmax_element(average.begin(), average.end());
  const double lo = *low, hi = *high;
  for (size_t i = 0; i < MapIncludeValues; ++i) {
    if (hi == lo) {
      map[i] = 0;
      continue;
    }
    double scaled = std::floor((average[i] - lo) * MapImageTop / (hi - lo) + 0.5);
    map[i] = uint8_t(std::clamp(scaled, 0.0, double(MapImageTop)));
  }
}

void ResampleMapImage(const MapImageSamples& image, uint8_t map[MapIncludeValues]) {
  auto r = std::make_unique<MapResampler>();
  StartMapResampling(*r, image.width, image.height, image.bit_depth);
  for (uint32_t y = 0; y < image.height; ++y) AddMapRow(*r, image.samples.data() + size_t(y) * image.width);
  FinishMapResampling(*r, map);
}

void ResampleHeightGrid(const float* heights, uint32_t n, uint8_t map[MapIncludeValues]) {
  auto r = std::make_unique<MapResampler>();
  StartMapResampling(*r, n, n, 32);
  std::vector<double> row(n);
  for (uint32_t y = n; y-- > 0;) {
    for (uint32_t x = 0; x < n; ++x) row[x] = heights[size_t(y) * n + x];
    AddMapRow(*r, row.data());
  }
  FinishMapResampling(*r, map);
}
