// The height maps' kinds of file and the scales every import dialog asks of a landscape:
// the numbers both a map's description (map_outputs.h) and the engines' numbers
// (engine_numbers.h) start from.
#pragma once

#include <cstdint>

#include "landscape.h"

enum class MapFormat : uint8_t { Png, R16, Exr, Tif };

// What the import dialogs ask, from the landscape (one scene unit is one metre): Unreal's
// X/Y scale (centimetres per point) and Z scale (the range the 16-bit values span, in
// metres, times 100 / 512), and Unity's terrain height (that range, in metres).
struct ImportScales {
  double step_x = 0, step_y = 0;  // scene units from one point to the next across and down
  double unreal_x = 0, unreal_y = 0, unreal_z = 0;
  double span = 0;  // what 0 to 65535 stand for, in scene units
};

// The scales of land, which must be a square grid (grid_size at least 2).
ImportScales MeasureImportScales(const Landscape& land);
