#include "map_outputs.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "geotiff_output.h"
#include "engine_numbers.h"
#include "parallel.h"
#include "step_progress.h"
#include "resample.h"

namespace {

const char* EdgeName(bool north) { return north ? "north" : "south"; }

const char* FormatText(MapFormat format) {
  switch (format) {
    case MapFormat::Png: return "16-bit greyscale PNG";
    case MapFormat::R16: return "16-bit raw, little-endian, no header";
    case MapFormat::Exr: return "OpenEXR, one 32-bit float channel R";
    case MapFormat::Tif: return "GeoTIFF, one band of 32-bit floats";
  }
  return "";
}

RangeRunner AllCores() {
  return [](size_t count, const std::function<void(size_t, size_t)>& work) { RunRanges(count, 16, work); };
}

}  // namespace

bool CheckTileNames(const MapOptions& maps, const std::string& path, bool is_map, std::string& why) {
  const bool tiled = maps.tile_columns > 0;
  if (is_map && tiled && !HasTilePattern(path))
    why = "'" + path + "': --tiles needs {x} and {y} in each height map's name (e.g. land_x{x}_y{y}.png)";
  else if (!is_map && NamesTilePlace(path))
    why = "'" + path + "': only the height maps (.png .raw .r16 .exr .tif) are cut into tiles";
  else if (is_map && !tiled && NamesTilePlace(path))
    why = "'" + path + "': {x} and {y} stand for a tile's place, and there are tiles only with --tiles";
  else
    return true;
  return false;
}

void ResizeLandscape(const MapOptions& maps, Landscape& land) {
  if (maps.size == 0 || maps.size == land.grid_size) return;
  SetProgressStep("resampling to " + std::to_string(maps.size) + " x " + std::to_string(maps.size), 0);
  Landscape resized;
  ResampleLandscape(land, maps.size, resized, AllCores());
  land = std::move(resized);
}

bool PlanMap(const MapOptions& maps, const Landscape& land, const std::string& path, MapFormat format,
             MapPlan& plan, std::string& why) {
  if (plan.side == 0) {
    plan.side = (maps.size ? maps.size : land.grid_size) + (maps.pad ? 1 : 0);
    plan.tiled = maps.tile_columns > 0;
    if (plan.tiled) {
      if (!PlanTiles(plan.side, plan.side, maps.tile_columns, maps.tile_rows, plan.tiles, why)) return false;
    } else {
      plan.tiles = {1, 1, plan.side, plan.side};
    }
  }
  for (uint32_t ty = 0; ty < plan.tiles.rows; ++ty)
    for (uint32_t tx = 0; tx < plan.tiles.columns; ++tx) {
      MapPart part;
      part.path = plan.tiled ? TileName(path, tx, ty) : path;
      part.format = format;
      part.tiled = plan.tiled;
      part.tile_x = tx;
      part.tile_y = ty;
      part.window = {tx * (plan.tiles.width - 1), ty * (plan.tiles.height - 1), plan.tiles.width, plan.tiles.height};
      plan.parts.push_back(part);
    }
  return true;
}

void MakeMapPicture(const MapOptions& maps, const HeightGrid& grid, MapPlan& plan) {
  if (plan.side != 0) plan.picture = MakeHeightPicture(grid, maps.pad, maps.first_row);
}

bool WriteMapPart(const Landscape& land, const MapPlan& plan, size_t i, OutputFile& out) {
  const MapPart& part = plan.parts[i];
  switch (part.format) {
    case MapFormat::Png: return WriteHeightPng(land, plan.picture, part.window, out);
    case MapFormat::R16: return WriteHeightRaw(land, plan.picture, part.window, out);
    case MapFormat::Exr: return WriteHeightExr(plan.picture, part.window, out);
    case MapFormat::Tif: return WriteHeightTiff(land, plan.picture, part.window, plan.place, out);
  }
  return false;
}

std::vector<float> PadGridMap(const HeightGrid& grid, const std::vector<float>& map) {
  const uint32_t cols = grid.cols, rows = grid.rows, wide = cols + 1;
  // The grid row the picture's last row shows is the one that goes twice.
  const bool before = GridRowOfPictureRow(grid, PictureStartsNorth(), rows - 1) == 0;
  std::vector<float> padded(size_t{wide} * (rows + 1));
  for (uint32_t r = 0; r <= rows; ++r) {
    const uint32_t from = before ? (r == 0 ? 0 : r - 1) : std::min(r, rows - 1);
    const float* row = map.data() + size_t{from} * cols;
    float* to = padded.data() + size_t{r} * wide;
    std::copy_n(row, cols, to);
    to[cols] = row[cols - 1];
  }
  return padded;
}

std::string DescriptionPath(const std::string& map_path) { return map_path + ".json"; }

bool WriteMapDescription(const Landscape& land, const MapPlan& plan, size_t i, const std::string& input,
                         OutputFile& out) {
  const MapPart& part = plan.parts[i];
  const ImportScales scales = MeasureImportScales(land);
  const bool north = plan.picture.from_north;
  using Json = nlohmann::ordered_json;
  Json d;
  d["file"] = part.path;
  d["input"] = input;
  d["format"] = FormatText(part.format);
  d["units"] = "one scene unit is one metre";
  d["size"] = {part.window.width, part.window.height};
  d["grid_step"] = {scales.step_x, scales.step_y};
  d["lowest"] = land.zmin;
  d["highest"] = land.zmax;
  d["sea"] = land.zmin;  // the sea is levelled to the lowest height
  if (part.format == MapFormat::Exr || part.format == MapFormat::Tif) {
    d["values"] = "heights in scene units";
  } else {
    double at_0, at_65535;
    HeightValueSpan(land, at_0, at_65535);
    d["values"] = {{"0", at_0}, {"65535", at_65535}};
  }
  d["orientation"] = {{"first_row", EdgeName(north)},
                      {"last_row", EdgeName(!north)},
                      {"first_column", "west"},
                      {"north", north ? "top" : "bottom"}};
  if (part.tiled)
    d["tile"] = {{"x", part.tile_x},
                 {"y", part.tile_y},
                 {"columns", plan.tiles.columns},
                 {"rows", plan.tiles.rows},
                 {"counted_from", std::string(EdgeName(north)) + "-west"},
                 {"first_point", {part.window.x0, part.window.y0}},
                 {"map_size", {plan.picture.side, plan.picture.side}}};
  AddEngineNumbers(MeasureEngineNumbers(land, plan.picture.side, plan.tiles.columns, plan.tiles.rows), part.format,
                   part.window.width, part.window.height, d);
  if (!land.lakes.empty()) {
    Json lakes = Json::array();
    for (const Landscape::Lake& lake : land.lakes) lakes.push_back({{"level", lake.level}, {"area", lake.area}});
    d["lakes"] = lakes;
  }
  const std::string text = d.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return WriteOutput(out, text);
}
