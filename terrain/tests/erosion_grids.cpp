#include "erosion_grids.h"

#include <algorithm>

namespace {

float HashUnit(uint32_t seed, uint32_t x, uint32_t y) {
  uint64_t z = (uint64_t{seed} << 40) ^ (uint64_t{x} << 20) ^ y;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(static_cast<uint32_t>(z >> 40)) * (1.0f / 16777216.0f);
}

}  // namespace

std::vector<float> MakeRoughGrid(uint32_t side, uint32_t seed, float sea_share, float& sea_height) {
  return MakeRoughRectangle(side, side, seed, sea_share, sea_height);
}

std::vector<float> MakeRoughRectangle(uint32_t cols, uint32_t rows, uint32_t seed, float sea_share,
                                      float& sea_height) {
  const uint32_t side = std::max(cols, rows);
  std::vector<float> h(size_t{cols} * rows, 0.0f);
  float amplitude = side * 0.25f;
  for (uint32_t octave = 0, cell = std::max(2u, side / 2); octave < 4 && cell >= 2; ++octave, cell /= 2) {
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < cols; ++x) {
        const uint32_t cx = x / cell, cy = y / cell;
        const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
        const float a = HashUnit(seed + octave, cx, cy), b = HashUnit(seed + octave, cx + 1, cy);
        const float c = HashUnit(seed + octave, cx, cy + 1), d = HashUnit(seed + octave, cx + 1, cy + 1);
        const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
        h[size_t{y} * cols + x] += amplitude * (top + (bottom - top) * fy);
      }
    amplitude *= 0.5f;
  }
  const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  sea_height = *lo + (*hi - *lo) * sea_share;
  if (sea_share > 0)
    for (float& v : h) v = std::max(v, sea_height);
  return h;
}

std::vector<float> MakeValleyGrid(uint32_t side) {
  std::vector<float> h(size_t{side} * side);
  const uint32_t end = side * 3 / 4;
  const float middle = float(side - 1) / 2;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const float across = x > middle ? float(x) - middle : middle - float(x);
      h[size_t{y} * side + x] = y < end ? 0.5f * across + 0.5f * float(end - y) : 0.0f;
    }
  return h;
}

std::vector<float> MakeConeGrid(uint32_t side, float height) {
  std::vector<float> h(size_t{side} * side);
  const float middle = float(side - 1) / 2;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const float dx = float(x) - middle, dy = float(y) - middle;
      const float r = dx > dy ? (dx > -dy ? dx : -dy) : (dy > -dx ? dy : -dx);  // square cone
      h[size_t{y} * side + x] = std::max(0.0f, height - height * r / middle * 1.0f);
    }
  return h;
}
