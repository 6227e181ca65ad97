#include "surface_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "height_maps.h"
#include "height_picture.h"
#include "surface_layers.h"

const char* const LayerNames[4] = {"snow", "water", "rock", "grass"};

namespace {

// The grid point picture pixel (x, y) shows.
struct PicturePoints {
  const HeightGrid& grid;
  bool from_north;
  uint32_t side;
  uint32_t Row(uint32_t y) const { return GridRowOfPictureRow(grid, from_north, y); }
  uint32_t Column(uint32_t x) const { return std::min(x, grid.cols - 1); }
};

PicturePoints PointsOf(const HeightGrid& grid, bool pad) { return {grid, PictureStartsNorth(), grid.cols + (pad ? 1 : 0)}; }

}  // namespace

std::vector<std::string> WeightMapPaths(const std::string& pattern) {
  std::vector<std::string> paths;
  for (const char* layer : LayerNames) {
    std::string path = pattern;
    for (size_t at = path.find("{layer}"); at != std::string::npos; at = path.find("{layer}", at))
      path.replace(at, 7, layer), at += std::strlen(layer);
    paths.push_back(path);
  }
  return paths;
}

std::string ObjTexturePath(const std::string& obj) { return obj.substr(0, obj.size() - 4) + "_texture.png"; }

bool WriteWeightMap(const HeightGrid& grid, const std::vector<uint8_t>& face_layers, int layer, bool pad,
                    OutputFile& out) {
  const PicturePoints points = PointsOf(grid, pad);
  return WritePicturePng(out, points.side, points.side, PngPixels::Grey8, [&](uint32_t y, uint8_t* row) {
    const uint32_t gy = points.Row(y);
    for (uint32_t x = 0; x < points.side; ++x) {
      uint8_t w[4];
      FindPointWeights(grid, face_layers.data(), points.Column(x), gy, w);
      row[x] = w[layer];
    }
  });
}

bool WriteSplatMap(const HeightGrid& grid, const std::vector<uint8_t>& face_layers, bool pad, OutputFile& out) {
  const PicturePoints points = PointsOf(grid, pad);
  return WritePicturePng(out, points.side, points.side, PngPixels::Rgba8, [&](uint32_t y, uint8_t* row) {
    const uint32_t gy = points.Row(y);
    for (uint32_t x = 0; x < points.side; ++x) FindPointWeights(grid, face_layers.data(), points.Column(x), gy, row + x * 4);
  });
}

bool WriteNormalMap(const HeightGrid& grid, const SurfaceOptions& options, bool pad, OutputFile& out) {
  const PicturePoints points = PointsOf(grid, pad);
  // Green is the picture's up: north when the rows run from north, the other way for DirectX.
  const double green = (points.from_north ? 1.0 : -1.0) * (options.directx ? -1.0 : 1.0);
  const double most = options.normals_16 ? 65535 : 255;
  const PngPixels pixels = options.normals_16 ? PngPixels::Rgb16 : PngPixels::Rgb8;
  return WritePicturePng(out, points.side, points.side, pixels, [&](uint32_t y, uint8_t* row) {
    const uint32_t gy = points.Row(y);
    for (uint32_t x = 0; x < points.side; ++x) {
      double n[3];
      FindSurfaceNormal(grid, points.Column(x), gy, n);
      n[1] *= green;
      for (int c = 0; c < 3; ++c) {
        const auto v = static_cast<uint16_t>(std::floor((n[c] + 1) / 2 * most + 0.5));
        if (options.normals_16)
          row[(x * 3 + c) * 2] = static_cast<uint8_t>(v >> 8), row[(x * 3 + c) * 2 + 1] = static_cast<uint8_t>(v);
        else
          row[x * 3 + c] = static_cast<uint8_t>(v);
      }
    }
  });
}

bool WantsTextureCoordinates(const SurfaceOptions& o) {
  return o.texture || !o.weights.empty() || !o.splat.empty() || !o.normals.empty();
}

bool PlacesMeshes(const SurfaceOptions& options) { return options.center || options.height_scale != 1; }

void PlaceLandscape(const Landscape& land, const SurfaceOptions& options, Landscape& placed) {
  placed.object_name = land.object_name;
  placed.from_include = land.from_include;
  placed.vertex_count = land.vertex_count;
  placed.face_count = land.face_count;
  placed.materials = land.materials;
  placed.has_materials = land.has_materials;
  placed.grid_size = land.grid_size;
  placed.faces_follow_grid = land.faces_follow_grid;
  auto copy = [](const auto& from, auto& to) {
    to.Resize(from.size);
    if (from.size) std::memcpy(to.begin(), from.begin(), from.size * sizeof(from[0]));
  };
  copy(land.faces, placed.faces);
  copy(land.face_material, placed.face_material);
  placed.positions.Resize(land.positions.size);
  const float* p = land.positions.begin();
  double low[2] = {0, 0}, high[2] = {0, 0};
  for (uint32_t v = 0; v < land.vertex_count; ++v)
    for (int a = 0; a < 2; ++a) {
      low[a] = v == 0 ? p[a] : std::min(low[a], double(p[size_t{v} * 3 + a]));
      high[a] = v == 0 ? p[a] : std::max(high[a], double(p[size_t{v} * 3 + a]));
    }
  const double middle[2] = {options.center ? (low[0] + high[0]) / 2 : 0, options.center ? (low[1] + high[1]) / 2 : 0};
  const double floor = options.center ? land.zmin : 0;
  float* q = placed.positions.begin();
  for (size_t v = 0; v < land.vertex_count; ++v) {
    q[v * 3] = static_cast<float>(double(p[v * 3]) - middle[0]);
    q[v * 3 + 1] = static_cast<float>(double(p[v * 3 + 1]) - middle[1]);
    q[v * 3 + 2] = static_cast<float>((double(p[v * 3 + 2]) - floor) * options.height_scale);
  }
  placed.zmin = static_cast<float>((double(land.zmin) - floor) * options.height_scale);
  placed.zmax = static_cast<float>((double(land.zmax) - floor) * options.height_scale);
}
