#include "surface_layers.h"

#include <cmath>
#include <limits>

#include "parallel.h"

namespace {

// The corners of face f of a grid cols points wide, in landgen's order and turn.
void CellFaceCorners(uint32_t cols, size_t f, uint32_t c[3]) {
  const uint32_t cell = static_cast<uint32_t>(f >> 1);
  const uint32_t y = cell / (cols - 1), x = cell - y * (cols - 1);
  const uint32_t k = y * cols + x;
  if ((f & 1) == 0)
    c[0] = k, c[1] = k + 1, c[2] = k + cols;
  else
    c[0] = k + 1, c[1] = k + cols + 1, c[2] = k + cols;
}

// The layer, or water where the erosion's water covers the face (snow aside).
uint8_t WetLayer(uint8_t layer, const uint32_t c[3], const std::vector<uint8_t>& water) {
  return !water.empty() && layer != SnowMaterial && WaterCoversFace(water, c) ? uint8_t{WaterMaterial} : layer;
}

// land's water when it covers the grid, else none.
const std::vector<uint8_t>& WaterOn(const Landscape& land, const HeightGrid& grid) {
  static const std::vector<uint8_t> dry;
  return land.water.size() == grid.heights.size() ? land.water : dry;
}

}  // namespace

float FindSnowHeight(const Landscape& land, const HeightGrid& grid) {
  float snow = std::numeric_limits<float>::infinity();
  const float* h = grid.heights.data();
  for (size_t f = 0; f < land.face_count; ++f) {
    if (land.face_material[f] != SnowMaterial) continue;
    uint32_t c[3];
    FaceCorners(land, f, c);
    const float mean = static_cast<float>((double(h[c[0]]) + double(h[c[1]]) + double(h[c[2]])) / 3.0);
    snow = std::min(snow, mean);
  }
  return snow;
}

LayerRule MakeLayerRule(const HeightGrid& grid, float snow_height) {
  LayerRule rule;
  rule.sea_height = grid.sea_height;
  rule.snow_height = snow_height;
  rule.span_x = grid.step_x;
  rule.span_y = grid.step_y;
  return rule;
}

LayerRule MakeLandRule(const Landscape& land, const HeightGrid& grid) {
  return MakeLayerRule(grid, land.has_materials ? FindSnowHeight(land, grid) : grid.highest);
}

uint8_t FindFaceLayer(const HeightGrid& grid, const uint32_t c[3], const LayerRule& rule,
                      const std::vector<uint8_t>& water) {
  const float* h = grid.heights.data();
  return WetLayer(ChooseFaceLayer(h[c[0]], h[c[1]], h[c[2]], rule), c, water);
}

std::vector<uint8_t> FindFaceLayers(const Landscape& land, const HeightGrid& grid, const LayerRule& rule) {
  const size_t faces = size_t{grid.cols - 1} * (grid.rows - 1) * 2;
  std::vector<uint8_t> layers(faces);
  const bool own = land.has_materials && land.faces_follow_grid;
  const std::vector<uint8_t>& water = WaterOn(land, grid);
  for (size_t f = 0; f < faces; ++f) {
    uint32_t c[3];
    CellFaceCorners(grid.cols, f, c);
    const bool kept = own && land.face_material[f] < 4;
    layers[f] = kept ? WetLayer(land.face_material[f], c, water) : FindFaceLayer(grid, c, rule, water);
  }
  return layers;
}

void ChooseFaceMaterials(Landscape& land, const HeightGrid& grid, const LayerRule& rule) {
  const std::vector<uint8_t>& water = WaterOn(land, grid);
  RunRanges(land.face_count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; ++f) {
      uint32_t c[3];
      FaceCorners(land, f, c);
      land.face_material[f] = FindFaceLayer(grid, c, rule, water);
    }
  });
}

void FindPointWeights(const HeightGrid& grid, const uint8_t* face_layers, uint32_t x, uint32_t y, uint8_t weights[4]) {
  const uint32_t cols = grid.cols, rows = grid.rows;
  uint32_t count[4] = {0, 0, 0, 0}, faces = 0;
  auto add = [&](size_t f) { ++count[face_layers[f]], ++faces; };
  auto cell = [&](uint32_t cx, uint32_t cy) { return (size_t{cy} * (cols - 1) + cx) * 2; };
  // The faces of the four cells around the point that have it as a corner.
  if (x + 1 < cols && y + 1 < rows) add(cell(x, y));
  if (x > 0 && y + 1 < rows) add(cell(x - 1, y)), add(cell(x - 1, y) + 1);
  if (x + 1 < cols && y > 0) add(cell(x, y - 1)), add(cell(x, y - 1) + 1);
  if (x > 0 && y > 0) add(cell(x - 1, y - 1) + 1);
  uint32_t remainder[4], given = 0;
  for (int l = 0; l < 4; ++l) {
    weights[l] = static_cast<uint8_t>(255 * count[l] / faces);
    remainder[l] = 255 * count[l] % faces;
    given += weights[l];
  }
  for (; given < 255; ++given) {
    int best = 0;
    for (int l = 1; l < 4; ++l)
      if (remainder[l] > remainder[best]) best = l;
    ++weights[best];
    remainder[best] = 0;
  }
}

void FindSurfaceNormal(const HeightGrid& grid, uint32_t x, uint32_t y, double normal[3]) {
  const uint32_t cols = grid.cols, rows = grid.rows;
  auto at = [&](uint32_t cx, uint32_t cy) { return double(grid.heights[size_t{cy} * cols + cx]); };
  const uint32_t west = x == 0 ? 0 : x - 1, east = x + 1 < cols ? x + 1 : x;
  const uint32_t south = y == 0 ? 0 : y - 1, north = y + 1 < rows ? y + 1 : y;
  const double sx = (at(east, y) - at(west, y)) / (double(grid.column_x[east]) - grid.column_x[west]);
  const double sy = (at(x, north) - at(x, south)) / (double(grid.row_y[north]) - grid.row_y[south]);
  const double length = std::sqrt(sx * sx + sy * sy + 1);
  normal[0] = -sx / length;
  normal[1] = -sy / length;
  normal[2] = 1 / length;
}
