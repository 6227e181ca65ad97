// The materials of a landscape's faces and the colours they are shown in: landgen's four
// (snow, water, rock, grass), others by name, and the colours of the ground by height for
// a landscape without materials.
#pragma once

#include <cstddef>
#include <cstdint>

// Material number of a face that names none.
constexpr uint8_t NoMaterial = 255;
// Material names a scene may hold, at most (one number per face, 255 kept for none).
constexpr size_t MaxMaterials = 255;

// The four materials landgen writes, in this order at the start of every material table.
enum SceneMaterial : uint8_t { SnowMaterial, WaterMaterial, RockMaterial, GrassMaterial };
extern const char* const SceneMaterialNames[4];  // "WHITE MATTE", "BLUE GLASS", ...

struct Colour {
  uint8_t red, green, blue;
};

// The colour a material is shown in: snow, water, rock and grass for landgen's four, grey
// for any other name.
Colour MaterialColour(uint8_t material);

// The colour of the ground by its height when no material says: water at the lowest height,
// then green land, beige rock and white tops. t is (z - zmin) / (zmax - zmin), 0 to 1.
Colour HeightColour(double t, bool lowest);
