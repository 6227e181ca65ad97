// The material rule of a face of a height grid, the one landgen paints its scenes with and
// landexport paints an eroded grid and the weight maps with: snow where the face's mean
// height (as a float) reaches the snow height, water where its three corners lie exactly at
// the sea height, rock where a corner lies more than 2.25 grid steps' worth of rise off
// the mean (corners A and B measured against the row step, C against the column step),
// grass otherwise. Header only: landgen takes it without the rest of terrain/.
#pragma once

#include <cmath>
#include <cstdint>

#include "materials.h"

// The heights and steps the rule compares with. A corner's rise off the mean is taken
// times rise_scale (scene units per unit of height) and the grid step as span / count
// (landgen's box side over its points; a grid's own step over 1), in that order, so that
// landgen's arithmetic is kept to the bit.
struct LayerRule {
  float sea_height = 0;   // the lowest height
  float snow_height = 0;  // a face whose mean reaches it is snow
  double rise_scale = 1;
  double count = 1;
  double span_x = 1, span_y = 1;  // from one column, and one row, to the next (times count)
};

// The layer the rule gives a face with corner heights ha, hb, hc (in its A, B, C order):
// a SceneMaterial.
inline uint8_t ChooseFaceLayer(float ha, float hb, float hc, const LayerRule& rule) {
  const float mean = static_cast<float>((double(ha) + double(hb) + double(hc)) / 3.0);
  auto steep = [&](float h, double span) {
    return std::fabs(double(h) - double(mean)) * rule.rise_scale * 2.0 * rule.count / span > 4.5;
  };
  if (mean >= rule.snow_height) return SnowMaterial;
  if (ha == rule.sea_height && hb == rule.sea_height && hc == rule.sea_height) return WaterMaterial;
  if (steep(ha, rule.span_y) || steep(hb, rule.span_y) || steep(hc, rule.span_x)) return RockMaterial;
  return GrassMaterial;
}
