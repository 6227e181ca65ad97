// The numbers each engine's import asks for, measured once from the landscape as written
// and given the same way in the line a preset prints and in every height map's
// description (OUTPUT.json). One scene unit is one metre.
//
//   Unreal  X/Y scale: the grid step in centimetres; Z scale: the range 0 to 65535 stand
//           for, in metres, x 100 / 512 (a landscape spans -256 to +256 times Z scale / 100
//           metres about its actor); Location Z: the height of the value 32768 (the
//           actor's own height) in centimetres, which puts every point at its scene height.
//   Unity   Terrain Width and Length: the whole map's, in metres along X and Z (the Terrain
//           Toolbox asks for the totals), with the Tiles X Axis and Tiles Z Axis and each
//           tile's width and length; Terrain Height: the range 0 to 65535 stand for.
//   Godot   Terrain3D's vertex_spacing: the grid step (one vertex a pixel); the .exr's
//           heights are metres (import_scale 1, import_offset 0); a 16-bit map's r16_range
//           is what 0 and 65535 stand for and its r16_size its points across and down.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "import_scales.h"
#include "landscape.h"

struct EngineNumbers {
  ImportScales scales;
  double at_0 = 0, at_65535 = 0;   // what the 16-bit values 0 and 65535 stand for
  double unreal_z_location = 0;    // centimetres
  uint32_t tiles_x = 1, tiles_z = 1;
  double terrain_width = 0, terrain_length = 0;  // the whole map
  double tile_width = 0, tile_length = 0;        // one tile (the whole map when not tiled)
  bool spacing_differs = false;  // the grid steps across and down differ
};

// The numbers of a map of side points a side (the picture's, padding included) cut into
// tiles_x by tiles_z tiles (1 by 1 for one map).
EngineNumbers MeasureEngineNumbers(const Landscape& land, uint32_t side, uint32_t tiles_x, uint32_t tiles_z);

// The description's "unreal", "unity" and "godot" entries for one file of width by height
// points in format.
void AddEngineNumbers(const EngineNumbers& e, MapFormat format, uint32_t width, uint32_t height,
                      nlohmann::ordered_json& description);
