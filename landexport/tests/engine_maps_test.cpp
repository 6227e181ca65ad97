// Height maps for game engines: the sides each preset chooses, tiles that meet exactly and
// put back together give the whole map, float heights read back bit for bit by OpenEXR and
// tinyexr, the description beside each map parsed and its scales checked, and each preset
// run end to end with the files it leaves and the line it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "engine_presets.h"
#include "exr_readers.h"
#include "export_test_support.h"
#include "map_outputs.h"

namespace {

using nlohmann::json;

// Compares floats by their bit pattern, so 0 and -0 count as different and a NaN equals another
// with the same bits, neither of which == would give. The copy through memcpy avoids reading a
// float through an integer pointer, which the language leaves undefined.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Returns the names directly inside the folder, subfolders included but not entered. The set sorts
// them, so the order in which the file system lists entries has no effect on a comparison.
std::set<std::string> Files(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path)) names.insert(e.path().filename());
  return names;
}

// Joins two bytes into each value, low byte first, so the result is the same on a host of either
// byte order: bytes 0x34 0x12 give 0x1234. The casts to uint8_t stop a char of 0x80 or more from
// spreading its sign into the high byte. An odd last byte is dropped, so callers check the count
// of values.
std::vector<uint16_t> ReadRaw(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<uint16_t> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(uint8_t(bytes[i * 2]) | uint8_t(bytes[i * 2 + 1]) << 8);
  return v;
}

// The float map read by both readers, which must agree bit for bit.
ExrHeights ReadExrBoth(const std::string& path) {
  ExrHeights a, b;
  std::string why;
  // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and this
  // function must return the map. After a failed read it still returns what it has, so callers
  // check the dimensions or the number of values before indexing.
  EXPECT_TRUE(ReadExrWithOpenExr(path, a, why)) << path << ": " << why;
  EXPECT_TRUE(ReadExrWithTinyExr(path, b, why)) << path << ": " << why;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.channels, std::vector<std::string>{"R"});
  EXPECT_EQ(b.channels, std::vector<std::string>{"R"});
  EXPECT_EQ(a.values.size(), b.values.size());
  // memcmp takes one length for both buffers; with different sizes it could read past the end of
  // the shorter one. The mismatch itself has already been reported above.
  if (a.values.size() == b.values.size()) {
    EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), a.values.size() * 4), 0) << path;
  }
  return a;
}

// A missing description or malformed JSON fails the calling test: parse throws on text it can't
// read, empty text included, and gtest reports the exception.
json ReadJson(const std::string& path) { return json::parse(ReadWholeFile(path)); }

// Here n is the landscape's side in points, and tiles is 0 where the map stays whole. 190 lies 63
// points from both 127 and 253, and the larger wins. Above the largest whole map the side must
// still leave equal tiles with shared edges: 8065 in 2 tiles gives 8064 / 2 = 4032 steps, so 4033
// points a tile. Godot's 30000 comes down to 16385 instead of being tiled.
TEST(PresetSizes, NearestRecommendedSideOrTiles) {
  struct Case {
    const char* name;
    EnginePreset preset;
    uint32_t n, side, tiles;
  } cases[] = {
      {"UnrealSmallest", EnginePreset::Unreal, 16, 127, 0},
      {"UnrealTieGoesUp", EnginePreset::Unreal, 190, 253, 0},
      {"Unreal256", EnginePreset::Unreal, 256, 253, 0},
      {"Unreal1024", EnginePreset::Unreal, 1024, 1009, 0},
      {"Unreal4096", EnginePreset::Unreal, 4096, 4033, 0},
      {"UnrealLargestWhole", EnginePreset::Unreal, 8129, 8129, 0},
      {"UnrealAboveTheLargest", EnginePreset::Unreal, 8192, 8065, 2},
      {"Unreal16384", EnginePreset::Unreal, 16384, 16129, 4},
      {"UnitySmallest", EnginePreset::Unity, 16, 33, 0},
      {"Unity256", EnginePreset::Unity, 256, 257, 0},
      {"Unity4096", EnginePreset::Unity, 4096, 4097, 0},
      {"UnityAboveTheLargest", EnginePreset::Unity, 4098, 4097, 2},
      {"Unity8192", EnginePreset::Unity, 8192, 8193, 4},
      {"Godot256", EnginePreset::Godot, 256, 257, 0},
      {"Godot16384", EnginePreset::Godot, 16384, 16385, 0},
      {"GodotAboveTheLargest", EnginePreset::Godot, 30000, 16385, 0},
      {"BlenderAsItIs", EnginePreset::Blender, 256, 256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PresetSize size = ChoosePresetSize(c.preset, c.n);
    EXPECT_EQ(size.side, c.side);
    EXPECT_EQ(size.tiles, c.tiles);
  }
}

TEST(PresetTiles, NamesAndTheEdgeTheyCountFrom) {
  struct Case {
    const char* name;
    EnginePreset preset;
    uint32_t n;
    std::vector<std::string> outputs;
    FirstRow first_row;
  } cases[] = {
      {"UnrealWhole", EnginePreset::Unreal, 256, {"w/land.png"}, FirstRow::North},
      {"UnrealTiles", EnginePreset::Unreal, 16384, {"w/land_x{x}_y{y}.png"}, FirstRow::North},
      // The Terrain Toolbox's batch import takes .raw files whose names end with the X and
      // the Z index (land_0_0, land_0_1, ...).
      {"UnityWhole", EnginePreset::Unity, 256, {"w/land.raw"}, FirstRow::South},
      {"UnityTiles", EnginePreset::Unity, 8192, {"w/land_{x}_{y}.raw"}, FirstRow::South},
      {"Godot", EnginePreset::Godot, 256, {"w/land.exr", "w/land.raw"}, FirstRow::North},
      {"Blender", EnginePreset::Blender, 256, {"w/land.glb"}, FirstRow::Picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapOptions maps;
    EXPECT_EQ(ChoosePresetOutputs(c.preset, c.n, "w/land", maps), c.outputs);
    EXPECT_EQ(maps.first_row, c.first_row);
  }
}

// An n x n scene grid whose heights say where each point is: 10 x row + column; one unit
// apart across, step_y down.
void MakeNumberedGrid(Landscape& land, bool from_include, uint32_t n = 5, float step_y = 1) {
  land.from_include = from_include;
  land.grid_size = n;
  land.vertex_count = n * n;
  land.positions.Resize(size_t{n} * n * 3);
  for (uint32_t k = 0; k < n * n; ++k) {
    land.positions[k * 3] = float(k % n);
    land.positions[k * 3 + 1] = float(k / n) * step_y;
    land.positions[k * 3 + 2] = float(10 * (k / n) + k % n);
  }
  land.zmin = 0;
  land.zmax = float(11 * (n - 1));
}

// The line each preset prints, from a numbered 33 x 33 grid: the numbers the engine asks
// for, the totals and each tile for Unity's tiles, a grid step that differs down from
// across for Terrain3D, which takes one.
TEST(PresetLines, GiveTheNumbersEachEngineAsksFor) {
  struct Case {
    const char* name;
    EnginePreset preset;
    uint32_t n, tiles;  // the input's side, the tiles across and down
    float step_y;
    std::vector<std::string> outputs;
    const char* line;
  } cases[] = {
      {"Unreal", EnginePreset::Unreal, 33, 0, 1, {"l.png"},
       "for Unreal: l.png, 33 x 33 points (as the input), 16-bit PNG, north row first; import with X/Y scale 100 x 100, "
       "Z scale 68.75, Location Z 17600.3 for the scene's heights"},
      {"UnityTiles", EnginePreset::Unity, 34, 2, 1, {"l_{x}_{y}.raw"},
       "for Unity: l_{x}_{y}.raw, 2 x 2 tiles of 17 points counted from the south-west (33 a side, resampled from 34), "
       "16-bit raw little-endian, south row first; terrain width 32, length 32, height 352 (Tiles X Axis 2, Tiles Z "
       "Axis 2, each tile 16 wide and 16 long)"},
      {"GodotUnevenSteps", EnginePreset::Godot, 33, 0, 0.5, {"l.exr", "l.raw"},
       "for Godot: l.exr (float heights, for Terrain3D) and l.raw (16-bit raw), 33 x 33 points (as the input), north "
       "row first; vertex_spacing 1 (the step west to east; south to north it is 0.5, and Terrain3D takes one for "
       "both), import_scale 1 and import_offset 0 for l.exr; r16_range 0, 352 and r16_size 33, 33 for l.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Landscape land;
    MakeNumberedGrid(land, false, 33, c.step_y);
    MapOptions maps;
    maps.tile_columns = maps.tile_rows = c.tiles;
    maps.first_row = c.preset == EnginePreset::Unity ? FirstRow::South : FirstRow::North;
    EXPECT_EQ(DescribePresetChoice(c.preset, land, c.n, maps, c.outputs), c.line);
  }
}

// Tile y = 0 holds the rows a file gives first: the north rows when north comes first
// (counted from the north-west, as Unreal does), the south rows when south does (from the
// south-west, as Unity does); north is the last grid row of every landscape (the reader
// puts an include file's first map row there), and pictures start with it.
TEST(PresetTiles, TileZeroHoldsTheFirstRowsOfEachOrder) {
  struct Case {
    const char* name;
    bool from_include;
    FirstRow first_row;
    float first_tile_first_point;  // the height at tile (0, 0)'s first point
  } cases[] = {{"SceneNorthFirst", false, FirstRow::North, 40},
               {"SceneSouthFirst", false, FirstRow::South, 0},
               {"ScenePicture", false, FirstRow::Picture, 40},
               {"IncludeNorthFirst", true, FirstRow::North, 40},
               {"IncludeSouthFirst", true, FirstRow::South, 0},
               {"IncludePicture", true, FirstRow::Picture, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Landscape land;
    MakeNumberedGrid(land, c.from_include);
    MapOptions maps;
    maps.tile_columns = maps.tile_rows = 2;
    maps.first_row = c.first_row;
    MapPlan plan;
    std::string why;
    ASSERT_TRUE(PlanMap(maps, land, "t_{x}_{y}.png", MapFormat::Png, plan, why)) << why;
    MakeMapPicture(maps, MakeHeightGrid(land), plan);
    ASSERT_EQ(plan.parts.size(), 4u);
    EXPECT_EQ(plan.parts[0].path, "t_0_0.png");
    EXPECT_EQ(plan.parts[3].path, "t_1_1.png");
    const PictureWindow& w = plan.parts[0].window;
    EXPECT_EQ(plan.picture.heights[size_t{w.y0} * plan.picture.side + w.x0], c.first_tile_first_point);
    // Tile (1, 1) ends at the far corner: east, and the last rows.
    const PictureWindow& last = plan.parts[3].window;
    EXPECT_EQ(plan.picture.heights[size_t{last.y0 + 2} * 5 + last.x0 + 2], 44 - c.first_tile_first_point);
  }
}

// A scene of 32 x 32 points from landgen, in a folder of its own.
struct SceneFolder {
  // Runs landgen on construction and keeps the numbers of the scene text, so tests compare
  // landexport's files with its input and not with another of its outputs. The option -i5 gives
  // 2^5 = 32 points a side, and -i8 gives 256.
  TempFolder folder;
  SceneNumbers numbers;
  explicit SceneFolder(const std::vector<std::string>& options = {"-i5"}) {
    std::vector<std::string> args = options;
    args.push_back("-nS.ASC");
    // A constructor can't use gtest's fatal checks, so a failed landgen run is reported and
    // construction goes on.
    EXPECT_EQ(RunLandgen(folder, args).status, 0);
    numbers = ReadSceneNumbers(ReadWholeFile(folder.File("S.ASC")));
  }
};

TEST(FloatMap, HoldsTheScenesHeightsBitForBitInTheOrderItsDescriptionGives) {
  SceneFolder s;
  ProgramResult r = RunLandexport(s.folder, {"S.ASC", "h.exr"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A plain export prints nothing on standard output; a preset run does print a line there.
  EXPECT_EQ(r.out, "");
  const ExrHeights exr = ReadExrBoth(s.folder.File("h.exr"));
  ASSERT_EQ(exr.width, 32u);
  ASSERT_EQ(exr.height, 32u);
  const json d = ReadJson(s.folder.File("h.exr.json"));
  // The row order is taken from the description rather than assumed, so this test fails when the
  // picture and its description disagree, whichever order is in use.
  const bool north_first = d["orientation"]["first_row"] == "north";
  EXPECT_EQ(d["orientation"]["north"], north_first ? "top" : "bottom");
  // Differences are counted and checked once, so a flipped map gives one failure instead of up to
  // 1024.
  size_t wrong = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      // North is the scene's largest Y, its last row of vertices.
      const uint32_t grid_row = north_first ? 31 - y : y;
      // With north first, picture row 0 is grid row 31: its first point is vertex 31 x 32 = 992,
      // whose height is at 992 x 3 + 2 = 2978 in xyz.
      if (Bits(exr.values[y * 32 + x]) != Bits(s.numbers.xyz[(grid_row * 32 + x) * 3 + 2])) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
}

TEST(FloatMap, IncludeFileHeightsAreItsBytes) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-t1", "-nMAP.INC"}).status, 0);
  const std::vector<int> bytes = ReadIncludeValues(ReadWholeFile(folder.File("MAP.INC")));
  ASSERT_EQ(RunLandexport(folder, {"MAP.INC", "h.exr"}).status, 0);
  const ExrHeights exr = ReadExrBoth(folder.File("h.exr"));
  ASSERT_EQ(exr.values.size(), 65536u);
  // With the north row first, the picture's order is also the include file's, which is why the
  // loop below compares index k with index k and turns no rows.
  EXPECT_EQ(ReadJson(folder.File("h.exr.json"))["orientation"]["first_row"], "north");
  size_t wrong = 0;
  // Whole numbers this small are exact in a float, so plain equality is enough here.
  for (size_t k = 0; k < 65536; ++k)
    if (exr.values[k] != float(bytes[k])) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST(Description, ScalesFollowTheHeightRangeAndTheGridStep) {
  struct Case {
    const char* name;
    std::vector<std::string> landgen;
    std::vector<std::string> landexport;
    const char* description;
    uint32_t side;
  } cases[] = {
      {"Scene", {"-i5", "-x320", "-y320", "-z90", "-nS.ASC"}, {"S.ASC", "h.png"}, "h.png.json", 32},
      {"SceneResampled", {"-i5", "-nS.ASC"}, {"--size", "65", "S.ASC", "h.r16"}, "h.r16.json", 65},
      {"IncludeFile", {"-t1", "-nS.INC"}, {"--pad", "S.INC", "h.png"}, "h.png.json", 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ASSERT_EQ(RunLandgen(folder, c.landgen).status, 0);
    ProgramResult r = RunLandexport(folder, c.landexport);
    ASSERT_EQ(r.status, 0) << r.err;
    const json d = ReadJson(folder.File(c.description));
    EXPECT_EQ(d["input"], c.landexport[c.landexport.size() - 2]);
    EXPECT_EQ(d["file"], c.landexport.back());
    EXPECT_EQ(d["size"], json::array({c.side, c.side}));
    const double low = d["lowest"], high = d["highest"], sea = d["sea"];
    EXPECT_LT(low, high);
    EXPECT_EQ(sea, low);  // landgen levels the sea to the lowest height
    const double at_0 = d["values"]["0"], at_65535 = d["values"]["65535"];
    if (c.landexport.back() == "h.png" && c.name == std::string("IncludeFile")) {
      EXPECT_EQ(at_0, 0);
      EXPECT_EQ(at_65535, 255);
    } else {
      EXPECT_EQ(at_0, low);
      EXPECT_EQ(at_65535, high);
    }
    // Unreal: the range the 16-bit values span in metres x 100 / 512; one unit a metre.
    EXPECT_DOUBLE_EQ(d["unreal"]["z_scale"].get<double>(), (at_65535 - at_0) * 100 / 512);
    const double step = d["grid_step"][0];
    EXPECT_DOUBLE_EQ(d["grid_step"][1].get<double>(), step);
    EXPECT_DOUBLE_EQ(d["unreal"]["x_scale"].get<double>(), step * 100);
    EXPECT_DOUBLE_EQ(d["unity"]["width"].get<double>(), step * (c.side - 1));
    EXPECT_DOUBLE_EQ(d["unity"]["terrain_width"].get<double>(), step * (c.side - 1));
    EXPECT_EQ(d["unity"]["tiles_x_axis"], 1);
    EXPECT_DOUBLE_EQ(d["unity"]["height"].get<double>(), at_65535 - at_0);
    // The actor's Location Z puts the value 32768 at its own height, in centimetres.
    EXPECT_DOUBLE_EQ(d["unreal"]["z_location"].get<double>(), (at_0 + (at_65535 - at_0) * 32768 / 65535) * 100);
    EXPECT_EQ(d["godot"]["vertex_spacing"], step);
    if (c.description == std::string("h.r16.json")) {
      EXPECT_EQ(d["godot"]["r16_range"], json::array({at_0, at_65535}));
      EXPECT_EQ(d["godot"]["r16_size"], json::array({c.side, c.side}));
    } else {
      EXPECT_FALSE(d["godot"].contains("r16_range"));  // Terrain3D reads 8 bits of a PNG
    }
  }
  // The scene's box: 320 wide over 32 points, the last one step short of the box.
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i5", "-x320", "-y320", "-nS.ASC"}).status, 0);
  ASSERT_EQ(RunLandexport(folder, {"S.ASC", "h.png"}).status, 0);
  EXPECT_DOUBLE_EQ(ReadJson(folder.File("h.png.json"))["grid_step"][0].get<double>(), 10.0);
}

// Cut into 4 x 2 tiles, every format: each tile is the whole map's window, neighbours share
// their edge, and the descriptions say where each tile lies.
TEST(Tiles, ShareTheirEdgesAndTogetherGiveTheWholeMap) {
  SceneFolder s;
  ProgramResult whole = RunLandexport(s.folder, {"--size", "33", "S.ASC", "w.png", "w.r16", "w.exr"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ProgramResult tiled = RunLandexport(s.folder, {"--size", "33", "--tiles", "4x2", "S.ASC", "p_x{x}_y{y}.png",
                                                 "r_{x}_{y}.r16", "e{y}/{x}.exr"});
  EXPECT_EQ(tiled.status, 1);  // the folders e0/ and e1/ are not there
  EXPECT_EQ(tiled.err, "landexport: e0/0.exr: No such file or directory\n");
  std::filesystem::create_directory(s.folder.File("e0"));
  std::filesystem::create_directory(s.folder.File("e1"));
  tiled = RunLandexport(s.folder, {"--size", "33", "--tiles", "4x2", "S.ASC", "p_x{x}_y{y}.png", "r_{x}_{y}.r16",
                                   "e{y}/{x}.exr"});
  ASSERT_EQ(tiled.status, 0) << tiled.err;

  PngPicture whole_png;
  ASSERT_TRUE(ReadPng(s.folder.File("w.png"), whole_png));
  ASSERT_EQ(whole_png.width, 33u);
  const std::vector<uint16_t> whole_raw = ReadRaw(s.folder.File("w.r16"));
  const ExrHeights whole_exr = ReadExrBoth(s.folder.File("w.exr"));
  const uint32_t tw = 9, th = 17;
  std::vector<int> covered(33 * 33, 0);
  for (uint32_t ty = 0; ty < 2; ++ty)
    for (uint32_t tx = 0; tx < 4; ++tx) {
      const std::string place = std::to_string(tx) + ", " + std::to_string(ty);
      SCOPED_TRACE(place);
      const std::string png_name = "p_x" + std::to_string(tx) + "_y" + std::to_string(ty) + ".png";
      PngPicture png;
      ASSERT_TRUE(ReadPng(s.folder.File(png_name), png));
      ASSERT_EQ(png.width, tw);
      ASSERT_EQ(png.height, th);
      EXPECT_EQ(png.height_range, whole_png.height_range);
      const std::vector<uint16_t> raw = ReadRaw(s.folder.File("r_" + std::to_string(tx) + "_" + std::to_string(ty) + ".r16"));
      ASSERT_EQ(raw.size(), size_t{tw} * th);
      const ExrHeights exr = ReadExrBoth(s.folder.File("e" + std::to_string(ty) + "/" + std::to_string(tx) + ".exr"));
      ASSERT_EQ(exr.values.size(), size_t{tw} * th);
      size_t wrong = 0;
      for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x) {
          const size_t at = size_t{ty * (th - 1) + y} * 33 + tx * (tw - 1) + x;
          ++covered[at];
          wrong += png.samples[y * tw + x] != whole_png.samples[at];
          wrong += raw[y * tw + x] != whole_raw[at];
          wrong += Bits(exr.values[y * tw + x]) != Bits(whole_exr.values[at]);
        }
      EXPECT_EQ(wrong, 0u);
      const json d = ReadJson(s.folder.File(png_name + ".json"));
      EXPECT_EQ(d["file"], png_name);
      EXPECT_EQ(d["size"], json::array({tw, th}));
      EXPECT_EQ(d["tile"]["x"], tx);
      EXPECT_EQ(d["tile"]["y"], ty);
      EXPECT_EQ(d["tile"]["columns"], 4);
      EXPECT_EQ(d["tile"]["rows"], 2);
      EXPECT_EQ(d["tile"]["first_point"], json::array({tx * (tw - 1), ty * (th - 1)}));
      EXPECT_EQ(d["tile"]["counted_from"], d["orientation"]["first_row"].get<std::string>() + "-west");
      EXPECT_DOUBLE_EQ(d["unity"]["width"].get<double>(), d["grid_step"][0].get<double>() * (tw - 1));
      // The Terrain Toolbox asks for the whole terrain's width and length and the tiles.
      EXPECT_DOUBLE_EQ(d["unity"]["terrain_width"].get<double>(), d["grid_step"][0].get<double>() * 32);
      EXPECT_DOUBLE_EQ(d["unity"]["terrain_length"].get<double>(), d["grid_step"][1].get<double>() * 32);
      EXPECT_EQ(d["unity"]["tiles_x_axis"], 4);
      EXPECT_EQ(d["unity"]["tiles_z_axis"], 2);
    }
  // Every point in one tile, the shared edges in two, the shared corners in four.
  for (uint32_t y = 0; y < 33; ++y)
    for (uint32_t x = 0; x < 33; ++x) {
      const int edges = (x % (tw - 1) == 0 && x > 0 && x < 32) + (y % (th - 1) == 0 && y > 0 && y < 32);
      ASSERT_EQ(covered[y * 33 + x], 1 << edges) << x << ", " << y;
    }
  // Neighbours' shared edges, from the files themselves.
  PngPicture left, right, top, bottom;
  ASSERT_TRUE(ReadPng(s.folder.File("p_x1_y0.png"), left));
  ASSERT_TRUE(ReadPng(s.folder.File("p_x2_y0.png"), right));
  ASSERT_TRUE(ReadPng(s.folder.File("p_x1_y1.png"), bottom));
  top = left;
  for (uint32_t y = 0; y < th; ++y) EXPECT_EQ(left.samples[y * tw + tw - 1], right.samples[y * tw]) << y;
  for (uint32_t x = 0; x < tw; ++x) EXPECT_EQ(top.samples[(th - 1) * tw + x], bottom.samples[x]) << x;
}

TEST(Tiles, SidesThatDoNotDivideAndMisnamedTilesAreRefused) {
  SceneFolder s;
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  } cases[] = {
      {{"--tiles", "4x4", "S.ASC", "t{x}{y}.png"},
       "landexport: --tiles 4x4 needs a side of 4k + 1 points, which 32 is not: --size 29 or --size 33 would do"},
      {{"--tiles", "2x2", "S.ASC", "t.png"},
       "landexport: 't.png': --tiles needs {x} and {y} in each height map's name (e.g. land_x{x}_y{y}.png)"},
      {{"--tiles", "2x2", "S.ASC", "t{x}.png"},
       "landexport: 't{x}.png': --tiles needs {x} and {y} in each height map's name (e.g. land_x{x}_y{y}.png)"},
      {{"S.ASC", "t{x}{y}.png"},
       "landexport: 't{x}{y}.png': {x} and {y} stand for a tile's place, and there are tiles only with --tiles"},
      {{"--tiles", "2x2", "S.ASC", "t{x}{y}.glb"},
       "landexport: 't{x}{y}.glb': only the height maps (.png .raw .r16 .exr .tif) are cut into tiles"},
      {{"--tiles", "2", "S.ASC", "t{x}{y}.png"},
       "landexport: --tiles needs COLUMNSxROWS (e.g. 4x4), each from 1 to 4096, not '2'"},
      {{"--size", "1", "S.ASC", "t.png"}, "landexport: --size needs a whole number of points from 2 to 65536, not '1'"},
      {{"--size", "65537", "S.ASC", "t.png"},
       "landexport: --size needs a whole number of points from 2 to 65536, not '65537'"},
      {{"--size=2x", "S.ASC", "t.png"}, "landexport: --size needs a whole number of points from 2 to 65536, not '2x'"},
      {{"--for", "unigine", "S.ASC", "land"}, "landexport: --for needs unreal, unity, godot or blender, not 'unigine'"},
      {{"--for", "unity", "S.ASC", "land.r16"},
       "landexport: --for needs NAME as a file name without an extension, not 'land.r16'"},
      {{"--for", "unity", "S.ASC", "land", "more"}, "landexport: --for needs INPUT and one NAME"},
      {{"--for", "unity", "--size", "65", "S.ASC", "land"}, "landexport: --for chooses the size and tiles itself"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunLandexport(s.folder, c.args);
    EXPECT_EQ(r.status, 2) << c.first_line;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Files(s.folder), std::set<std::string>{"S.ASC"});
}

// Each preset on a 256-point scene: the files it leaves, the line it prints, the size and
// row order of its maps (the corners are kept by the resampling, so the first point of a
// north-first map is the scene's north-west corner, of a south-first one its south-west).
TEST(Presets, EachWritesItsFilesAndSaysWhatItChose) {
  SceneFolder s({"-i8"});
  const std::vector<float>& xyz = s.numbers.xyz;
  const float north_west = xyz[(255 * 256) * 3 + 2], south_west = xyz[2];
  struct Case {
    const char* engine;
    std::set<std::string> files;
    const char* line;
  } cases[] = {
      {"unreal", {"land.png", "land.png.json", "land.pgw", "land.png.aux.xml"},
       "landexport: for Unreal: out/land.png, 253 x 253 points (resampled from 256), 16-bit PNG, north row first; "
       "import with X/Y scale 79.0551 x 79.0551, Z scale 23.386, Location Z 10936.2 for the scene's heights\n"
       "landexport: size 199.219 x 199.219 m, heights 49.4925 to 169.229 m (the input's own: --extent WIDTH and "
       "--relief LOW,HIGH set a real size)\n"},
      {"unity", {"land.raw", "land.raw.json", "land.raw.hdr"},
       "landexport: for Unity: out/land.raw, 257 x 257 points (resampled from 256), 16-bit raw little-endian, south "
       "row first; terrain width 199.219, length 199.219, height 119.878\n"
       "landexport: size 199.219 x 199.219 m, heights 49.4925 to 169.371 m (the input's own: --extent WIDTH and "
       "--relief LOW,HIGH set a real size)\n"},
      {"godot", {"land.exr", "land.exr.json", "land.raw", "land.raw.json", "land.raw.hdr"},
       "landexport: for Godot: out/land.exr (float heights, for Terrain3D) and out/land.raw (16-bit raw), 257 x 257 "
       "points (resampled from 256), north row first; vertex_spacing 0.778198, import_scale 1 and import_offset 0 "
       "for out/land.exr; r16_range 49.4925, 169.371 and r16_size 257, 257 for out/land.raw\n"
       "landexport: size 199.219 x 199.219 m, heights 49.4925 to 169.371 m (the input's own: --extent WIDTH and "
       "--relief LOW,HIGH set a real size)\n"},
      {"blender", {"land.glb"},
       "landexport: for Blender: out/land.glb, glTF binary, Y up, centred on the origin with the sea at height 0\n"
       "landexport: size 199.219 x 199.219 m, heights 49.4925 to 169.493 m (the input's own: --extent WIDTH and "
       "--relief LOW,HIGH set a real size)\n"},
  };
  std::vector<uint16_t> unity_raw, godot_raw;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    std::filesystem::remove_all(s.folder.File("out"));
    std::filesystem::create_directory(s.folder.File("out"));
    ProgramResult r = RunLandexport(s.folder, {"--for", c.engine, "S.ASC", "out/land"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(s.folder.File("out"))) files.insert(e.path().filename());
    EXPECT_EQ(files, c.files);
    const std::string engine = c.engine;
    if (engine == "unreal") {
      PngPicture png;
      ASSERT_TRUE(ReadPng(s.folder.File("out/land.png"), png));
      EXPECT_EQ(png.width, 253u);
      EXPECT_EQ(png.height, 253u);
      const json d = ReadJson(s.folder.File("out/land.png.json"));
      const double low = d["lowest"], high = d["highest"];
      EXPECT_EQ(png.samples[0], uint16_t(std::floor((north_west - low) / (high - low) * 65535 + 0.5)));
      EXPECT_EQ(d["orientation"]["first_row"], "north");
      char z_scale[96];
      std::snprintf(z_scale, sizeof z_scale, "Z scale %.6g, Location Z %.6g for the scene's heights\n",
                    d["unreal"]["z_scale"].get<double>(), d["unreal"]["z_location"].get<double>());
      EXPECT_TRUE(r.out.substr(0, r.out.find('\n') + 1).ends_with(z_scale)) << z_scale;
      // Unreal puts the value v at Location Z + (v - 32768) / 128 x Z scale centimetres (the
      // landscape spans +-256 x Z scale / 100 metres about its actor): with the numbers given
      // every point lies at its own height, within one step of the values.
      const double z_location = d["unreal"]["z_location"], z = d["unreal"]["z_scale"];
      for (float height : {north_west, float(low), float(high)}) {
        const double v = std::floor((height - low) / (high - low) * 65535 + 0.5);
        EXPECT_NEAR(z_location + (v - 32768) / 128 * z, height * 100.0, (high - low) * 100 / 65535) << height;
      }
    } else if (engine == "unity") {
      unity_raw = ReadRaw(s.folder.File("out/land.raw"));
      ASSERT_EQ(unity_raw.size(), 257u * 257);
      const json d = ReadJson(s.folder.File("out/land.raw.json"));
      const double low = d["lowest"], high = d["highest"];
      EXPECT_EQ(unity_raw[0], uint16_t(std::floor((south_west - low) / (high - low) * 65535 + 0.5)));
      EXPECT_EQ(d["file"], "out/land.raw");
      EXPECT_EQ(d["format"], "16-bit raw, little-endian, no header");
      EXPECT_EQ(d["orientation"]["first_row"], "south");
    } else if (engine == "godot") {
      godot_raw = ReadRaw(s.folder.File("out/land.raw"));
      const json d = ReadJson(s.folder.File("out/land.raw.json"));
      EXPECT_EQ(d["godot"]["vertex_spacing"], d["grid_step"][0]);
      EXPECT_EQ(d["godot"]["r16_range"], json::array({d["values"]["0"], d["values"]["65535"]}));
      EXPECT_EQ(d["godot"]["r16_size"], json::array({257, 257}));
      const json e = ReadJson(s.folder.File("out/land.exr.json"));
      EXPECT_EQ(e["godot"], json({{"vertex_spacing", d["grid_step"][0]}, {"import_scale", 1}, {"import_offset", 0}}));
      const ExrHeights exr = ReadExrBoth(s.folder.File("out/land.exr"));
      ASSERT_EQ(exr.width, 257u);
      EXPECT_EQ(Bits(exr.values[0]), Bits(north_west));
      EXPECT_EQ(Bits(exr.values[256 * 257]), Bits(south_west));
    } else {
      // The .glb as --center writes it (under the same name, which its materials carry).
      std::filesystem::create_directory(s.folder.File("plain"));
      ASSERT_EQ(RunLandexport(s.folder, {"S.ASC", "plain/land.glb", "--center"}).status, 0);
      EXPECT_TRUE(ReadWholeFile(s.folder.File("out/land.glb")) == ReadWholeFile(s.folder.File("plain/land.glb")));
    }
  }
  // Unity's raw map is Godot's with the rows the other way round.
  ASSERT_EQ(godot_raw.size(), unity_raw.size());
  size_t wrong = 0;
  for (uint32_t y = 0; y < 257; ++y)
    for (uint32_t x = 0; x < 257; ++x) wrong += unity_raw[y * 257 + x] != godot_raw[(256 - y) * 257 + x];
  EXPECT_EQ(wrong, 0u);
}

// .raw is the name Unity's importers and HTerrain list: the same bytes as .r16, whole or in
// tiles, and the same description but for the file's name.
TEST(RawName, IsTheR16BytesUnderTheOtherName) {
  SceneFolder s;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> files;  // .r16, .raw
  } cases[] = {
      {"Whole", {}, {{"h.r16", "h.raw"}}},
      {"UpperCase", {"--pad"}, {{"h.r16", "h.RAW"}}},
      {"Tiles", {"--size", "33", "--tiles", "2x1"}, {{"a_0_0.r16", "b_0_0.raw"}, {"a_1_0.r16", "b_1_0.raw"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.push_back("S.ASC");
    if (c.files.size() == 1) {
      args.insert(args.end(), {c.files[0].first, c.files[0].second});
    } else {
      args.insert(args.end(), {"a_{x}_{y}.r16", "b_{x}_{y}.raw"});
    }
    ProgramResult r = RunLandexport(s.folder, args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [r16, raw] : c.files) {
      EXPECT_TRUE(ReadWholeFile(s.folder.File(r16)) == ReadWholeFile(s.folder.File(raw))) << raw;
      json a = ReadJson(s.folder.File(r16 + ".json")), b = ReadJson(s.folder.File(raw + ".json"));
      EXPECT_EQ(b["file"], raw);
      a.erase("file");
      b.erase("file");
      EXPECT_EQ(a, b) << raw;
    }
  }
}

// Plain landgen makes a 16 x 16 grid: each preset enlarges it to its engine's smallest
// size and says so, and by how much.
TEST(Presets, ASmallGridIsEnlargedAndTheLineSaysByHowMuch) {
  SceneFolder s(std::vector<std::string>{});  // landgen as it starts, no options
  ASSERT_EQ(s.numbers.xyz.size(), 16u * 16 * 3);
  struct Case {
    const char* engine;
    const char* map;
    uint32_t side;
    const char* points;
  } cases[] = {
      {"unreal", "land.png", 127, "127 x 127 points (enlarged from 16 points a side, 7.9375 times: the smallest size for Unreal is 127)"},
      {"unity", "land.raw", 33, "33 x 33 points (enlarged from 16 points a side, 2.0625 times: the smallest size for Unity is 33)"},
      {"godot", "land.raw", 33, "33 x 33 points (enlarged from 16 points a side, 2.0625 times: the smallest size for Godot is 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    ProgramResult r = RunLandexport(s.folder, {"--for", c.engine, "S.ASC", "land"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.points), std::string::npos) << r.out;
    EXPECT_EQ(ReadJson(s.folder.File(std::string(c.map) + ".json"))["size"], json::array({c.side, c.side}));
  }
}

}  // namespace
