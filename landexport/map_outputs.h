// The height-map outputs (.png, .r16, .exr) as the files they become: one map, or with
// --tiles one file per tile, each with its description OUTPUT.json beside it; and the
// options that shape them (--size, --tiles, the row order an engine preset asks for).
//
// Tiles share their border rows and columns (height_tiles.h); tile {y} = 0 holds the rows
// the files give first, so with north first the tiles count from the north-west and with
// south first from the south-west. Every tile's values are scaled by the whole map's
// range, so neighbours meet exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "height_maps.h"
#include "height_picture.h"
#include "height_tiles.h"
#include "import_scales.h"
#include "land_place.h"
#include "landscape.h"
#include "output_file.h"

// What the command line asks of the maps and the grid.
struct MapOptions {
  uint32_t size = 0;                         // --size: points a side, 0 for the input's
  uint32_t tile_columns = 0, tile_rows = 0;  // --tiles, 0 for one map
  FirstRow first_row = FirstRow::Picture;    // set by the engine presets
  bool pad = false;                          // --pad
};

// Smallest and largest --size.
constexpr uint32_t MinMapSize = 2;
constexpr uint32_t MaxMapSize = 65536;

// One file of a height map: the whole picture or one tile of it.
struct MapPart {
  std::string path;
  MapFormat format = MapFormat::Png;
  bool tiled = false;
  uint32_t tile_x = 0, tile_y = 0;
  PictureWindow window;
};

struct MapPlan {
  uint32_t side = 0;      // points a side of the whole map, --pad's row included; 0 for none
  HeightPicture picture;  // made by MakeMapPicture when there is a map output
  TileGrid tiles;         // one tile when not tiled
  bool tiled = false;
  std::vector<MapPart> parts;
  LandPlace place;  // where the GeoTIFF maps lie
};

// Refuses output names that the tiles cannot be named from: with --tiles every map output
// needs {x} and {y}, without it none may have them, and no other output may. False with why.
bool CheckTileNames(const MapOptions& maps, const std::string& path, bool is_map, std::string& why);

// Resamples land to --size when it asks for another side (land must be a square grid).
// Throws std::bad_alloc.
void ResizeLandscape(const MapOptions& maps, Landscape& land);

// Adds the parts of one map output (path a name or, tiled, a pattern) to the plan, the
// first setting the side (--size's, or land's as read) and the tiles: the files are known
// before land is eroded or resized. False with why when the side does not divide into the
// tiles.
bool PlanMap(const MapOptions& maps, const Landscape& land, const std::string& path, MapFormat format,
             MapPlan& plan, std::string& why);

// Makes the picture the planned parts are cut from, of the grid of the landscape as it is
// written (eroded, resized to the plan's side); nothing when no map is planned. Throws
// std::bad_alloc.
void MakeMapPicture(const MapOptions& maps, const HeightGrid& grid, MapPlan& plan);

// Writes part i of the plan. False with out.error set.
bool WriteMapPart(const Landscape& land, const MapPlan& plan, size_t i, OutputFile& out);

// Writes the description of part i: what the file holds, where north is and how to import
// it (JSON). input is the input's name as the messages give it. False with out.error set.
bool WriteMapDescription(const Landscape& land, const MapPlan& plan, size_t i, const std::string& input,
                         OutputFile& out);

// A map of one value per point of the grid (cols x rows, in the grid's row order) with the
// row and column --pad adds to the height maps, so that its picture lies over theirs point
// for point: a column past the east one and a row past the one the picture ends with (the
// grid's first when pictures start north), each repeating its neighbour. Throws
// std::bad_alloc.
std::vector<float> PadGridMap(const HeightGrid& grid, const std::vector<float>& map);

// The description's name beside a map: OUTPUT.json.
std::string DescriptionPath(const std::string& map_path);
