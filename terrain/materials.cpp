#include <algorithm>
#include <cmath>
#include <iterator>

#include "materials.h"

const char* const SceneMaterialNames[4] = {"WHITE MATTE", "BLUE GLASS", "BEIGE MATTE",
                                           "GREEN MATTE"};

namespace {

// Snow, water, rock and grass, in the order of SceneMaterialNames.
constexpr Colour SceneColours[4] = {
    {238, 240, 245},  // WHITE MATTE: snow
    {38, 86, 160},    // BLUE GLASS: water
    {176, 156, 122},  // BEIGE MATTE: steep rock
    {84, 138, 58},    // GREEN MATTE: grass
};
constexpr Colour OtherColour = {160, 160, 160};

// Ground by height above the water: from low grass through dry grass and rock to snow.
struct HeightStop {
  double t;
  Colour colour;
};
constexpr HeightStop HeightStops[] = {
    {0.00, {92, 150, 62}},
    {0.45, {110, 140, 66}},
    {0.70, {176, 156, 122}},
    {0.90, {226, 226, 228}},
    {1.00, {248, 248, 250}},
};

}  // namespace

Colour MaterialColour(uint8_t material) {
  return material < 4 ? SceneColours[material] : OtherColour;
}

Colour HeightColour(double t, bool lowest) {
  if (lowest) return SceneColours[WaterMaterial];
  t = std::clamp(t, 0.0, 1.0);
  const HeightStop* hi = HeightStops + 1;
  while (hi->t < t && hi + 1 < std::end(HeightStops)) ++hi;
  const HeightStop* lo = hi - 1;
  double w = (t - lo->t) / (hi->t - lo->t);
  auto mix = [w](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * w));
  };
  return {mix(lo->colour.red, hi->colour.red), mix(lo->colour.green, hi->colour.green),
          mix(lo->colour.blue, hi->colour.blue)};
}
