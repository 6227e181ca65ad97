#include "land_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>


namespace {

std::string Metres(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The west-to-east span of the landscape's X, and its lowest X.
double MeasureWidth(const Landscape& land) {
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (size_t k = 0; k < land.vertex_count; ++k) {
    low = std::min(low, land.positions[k * 3]);
    high = std::max(high, land.positions[k * 3]);
  }
  return double(high) - double(low);
}

}  // namespace

bool ApplyLandSize(const SizeOptions& size, Landscape& land, std::string& why) {
  const double width = MeasureWidth(land);
  if (size.has_extent && !(width > 0)) {
    why = "the landscape has no width to scale to --extent";
    return false;
  }
  const double k = size.has_extent ? size.extent / width : 1;
  const double z0 = land.zmin, range = double(land.zmax) - double(land.zmin);
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (size_t i = 0; i < land.vertex_count; ++i) {
    float* p = land.positions.begin() + i * 3;
    if (size.has_extent) {
      const double x = double(p[0]) * k, y = double(p[1]) * k;
      if (!(std::fabs(x) <= std::numeric_limits<float>::max() && std::fabs(y) <= std::numeric_limits<float>::max())) {
        why = "--extent takes the scene's X and Y beyond the float range";
        return false;
      }
      p[0] = float(x);
      p[1] = float(y);
    }
    if (size.has_relief)
      p[2] = float(range > 0 ? size.low + (double(p[2]) - z0) / range * (size.high - size.low) : size.low);
    low = std::min(low, p[2]);
    high = std::max(high, p[2]);
  }
  if (size.has_relief) {
    land.zmin = low;
    land.zmax = high;
    land.from_include = false;  // the values now span the new heights
  }
  return true;
}

std::string DescribeLandSize(const SizeOptions& size, const Landscape& land) {
  const uint32_t n = land.grid_size;
  const float* p = land.positions.begin();
  const double width = double(p[size_t{n - 1} * 3]) - p[0];
  const double length = double(p[size_t{n - 1} * n * 3 + 1]) - p[1];
  std::string text = "size " + Metres(width) + " x " + Metres(length) + " m, heights " + Metres(land.zmin) +
                     " to " + Metres(land.zmax) + " m";
  if (size.has_extent && size.has_relief) return text + " (--extent and --relief)";
  if (size.has_extent) return text + " (--extent; --relief LOW,HIGH sets the heights)";
  if (size.has_relief) return text + " (--relief; --extent WIDTH sets the width)";
  return text + " (the input's own: --extent WIDTH and --relief LOW,HIGH set a real size)";
}
