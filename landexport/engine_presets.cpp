#include "engine_presets.h"

#include <cstdio>
#include <iterator>

#include "engine_numbers.h"

namespace {

const uint32_t UnrealSides[] = {127, 253, 505, 1009, 2017, 4033, 8129};
const uint32_t SmallestPowerSide = 33;  // Unity's and Godot's sides are 2^n + 1 from this one

// The nearest of the sides, ties to the larger.
uint32_t Nearest(const std::vector<uint32_t>& sides, uint32_t n) {
  uint32_t best = sides.front();
  for (uint32_t s : sides) {
    const uint32_t d = s > n ? s - n : n - s, best_d = best > n ? best - n : n - best;
    if (d <= best_d) best = s;
  }
  return best;
}

std::vector<uint32_t> PowersOfTwoPlusOne(uint32_t smallest, uint32_t largest) {
  std::vector<uint32_t> sides;
  for (uint32_t s = smallest - 1; s + 1 <= largest; s *= 2) sides.push_back(s + 1);
  return sides;
}

// C x C tiles of tile points, C at least 2, the side nearest n.
PresetSize Tiles(uint32_t n, uint32_t tile) {
  const uint32_t step = tile - 1;
  uint32_t c = (n - 1 + step / 2) / step;
  if (c < 2) c = 2;
  return {c * step + 1, c};
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

const char* EngineName(EnginePreset preset) {
  switch (preset) {
    case EnginePreset::Unreal: return "Unreal";
    case EnginePreset::Unity: return "Unity";
    case EnginePreset::Godot: return "Godot";
    case EnginePreset::Blender: return "Blender";
    case EnginePreset::None: break;
  }
  return "";
}

// The smallest side the engine takes (0 for any).
uint32_t SmallestSide(EnginePreset preset) {
  switch (preset) {
    case EnginePreset::Unreal: return UnrealSides[0];
    case EnginePreset::Unity: case EnginePreset::Godot: return SmallestPowerSide;
    default: return 0;
  }
}

// Where the side came from: as the input, resampled from it, or enlarged to the engine's
// smallest and by how much.
std::string SideOrigin(EnginePreset preset, uint32_t side, uint32_t n) {
  if (side == n) return "as the input";
  if (n < SmallestSide(preset))
    return "enlarged from " + std::to_string(n) + " points a side, " + Number(double(side) / n) + " times: the smallest size for " +
           EngineName(preset) + " is " + std::to_string(side);
  return "resampled from " + std::to_string(n);
}

std::string Points(EnginePreset preset, const Landscape& land, uint32_t n, const MapOptions& maps) {
  const std::string side = std::to_string(land.grid_size);
  std::string text;
  if (maps.tile_columns > 0)
    text = std::to_string(maps.tile_columns) + " x " + std::to_string(maps.tile_rows) + " tiles of " +
           std::to_string((land.grid_size - 1) / maps.tile_columns + 1) + " points counted from the " +
           (RowsRunFromNorth(maps.first_row) ? "north" : "south") + "-west (" + side + " a side, ";
  else
    text = side + " x " + side + " points (";
  return text + SideOrigin(preset, land.grid_size, n) + ")";
}

// Unreal's Landscape import: the scales, and the Location Z that puts every point at its
// scene height.
std::string UnrealNumbers(const EngineNumbers& e) {
  const ImportScales& s = e.scales;
  return "import with X/Y scale " + Number(s.unreal_x) + " x " + Number(s.unreal_y) + ", Z scale " +
         Number(s.unreal_z) + ", Location Z " + Number(e.unreal_z_location) + " for the scene's heights";
}

// Unity: the terrain's size, and for tiles the Terrain Toolbox's totals and counts.
std::string UnityNumbers(const EngineNumbers& e) {
  std::string text = "terrain width " + Number(e.terrain_width) + ", length " + Number(e.terrain_length) +
                     ", height " + Number(e.scales.span);
  if (e.tiles_x > 1 || e.tiles_z > 1)
    text += " (Tiles X Axis " + std::to_string(e.tiles_x) + ", Tiles Z Axis " + std::to_string(e.tiles_z) +
            ", each tile " + Number(e.tile_width) + " wide and " + Number(e.tile_length) + " long)";
  return text;
}

// Terrain3D: one vertex a pixel at vertex_spacing, the .exr in metres, the .raw's range and
// size.
std::string GodotNumbers(const EngineNumbers& e, const std::vector<std::string>& outputs, uint32_t side) {
  std::string text = "vertex_spacing " + Number(e.scales.step_x);
  if (e.spacing_differs)
    text += " (the step west to east; south to north it is " + Number(e.scales.step_y) +
            ", and Terrain3D takes one for both)";
  return text + ", import_scale 1 and import_offset 0 for " + outputs[0] + "; r16_range " + Number(e.at_0) + ", " +
         Number(e.at_65535) + " and r16_size " + std::to_string(side) + ", " + std::to_string(side) + " for " +
         outputs[1];
}

}  // namespace

bool ReadEnginePreset(const std::string& text, EnginePreset& preset) {
  static const struct {
    const char* name;
    EnginePreset preset;
  } Names[] = {{"unreal", EnginePreset::Unreal},
               {"unity", EnginePreset::Unity},
               {"godot", EnginePreset::Godot},
               {"blender", EnginePreset::Blender}};
  for (const auto& n : Names)
    if (text == n.name) {
      preset = n.preset;
      return true;
    }
  return false;
}

PresetSize ChoosePresetSize(EnginePreset preset, uint32_t n) {
  switch (preset) {
    case EnginePreset::Unreal:
      if (n > UnrealSides[6]) return Tiles(n, 4033);
      return {Nearest({std::begin(UnrealSides), std::end(UnrealSides)}, n), 0};
    case EnginePreset::Unity:
      if (n > 4097) return Tiles(n, 2049);
      return {Nearest(PowersOfTwoPlusOne(SmallestPowerSide, 4097), n), 0};
    case EnginePreset::Godot: return {Nearest(PowersOfTwoPlusOne(SmallestPowerSide, 16385), n), 0};
    case EnginePreset::Blender:
    case EnginePreset::None: break;
  }
  return {n, 0};
}

std::vector<std::string> ChoosePresetOutputs(EnginePreset preset, uint32_t n, const std::string& name,
                                             MapOptions& maps) {
  if (preset == EnginePreset::Blender) return {name + ".glb"};
  const PresetSize size = ChoosePresetSize(preset, n);
  maps.size = size.side;
  maps.tile_columns = maps.tile_rows = size.tiles;
  switch (preset) {
    case EnginePreset::Unreal:
      maps.first_row = FirstRow::North;
      return {name + (size.tiles ? "_x{x}_y{y}.png" : ".png")};
    case EnginePreset::Unity:
      maps.first_row = FirstRow::South;
      return {name + (size.tiles ? "_{x}_{y}.raw" : ".raw")};
    case EnginePreset::Godot:
      maps.first_row = FirstRow::North;
      return {name + ".exr", name + ".raw"};
    default: return {};
  }
}

std::string DescribePresetChoice(EnginePreset preset, const Landscape& land, uint32_t n, const MapOptions& maps,
                                 const std::vector<std::string>& outputs) {
  if (preset == EnginePreset::Blender)
    return "for Blender: " + outputs[0] + ", glTF binary, Y up, centred on the origin with the sea at height 0";
  const uint32_t tiles = maps.tile_columns ? maps.tile_columns : 1;
  const EngineNumbers e = MeasureEngineNumbers(land, land.grid_size, tiles, tiles);
  const std::string head = std::string("for ") + EngineName(preset) + ": " + outputs[0];
  const std::string rows = RowsRunFromNorth(maps.first_row) ? "north row first" : "south row first";
  const std::string points = Points(preset, land, n, maps);
  switch (preset) {
    case EnginePreset::Unreal: return head + ", " + points + ", 16-bit PNG, " + rows + "; " + UnrealNumbers(e);
    case EnginePreset::Unity:
      return head + ", " + points + ", 16-bit raw little-endian, " + rows + "; " + UnityNumbers(e);
    case EnginePreset::Godot:
      return head + " (float heights, for Terrain3D) and " + outputs[1] + " (16-bit raw), " + points + ", " + rows +
             "; " + GodotNumbers(e, outputs, land.grid_size);
    default: return {};
  }
}
