// The table of options (option_table.h): a reader for each row, the numbers' ranges and
// the refusals' words in the rows themselves, and the one reading of arguments.
#include "option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "float_chars.h"
#include "output_formats.h"

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// A decimal number, all of the text, finite.
bool ReadStrictNumber(const std::string& text, double& value) {
  auto [end, error] = ReadDoubleChars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A decimal number of the erosion's; one too small for a double (1e-400) reads as 0, as the
// smallest ones that are doubles come to 0 in the erosion's floats.
bool ReadErosionNumber(const std::string& text, double& value) {
  auto [end, error] = ReadDoubleChars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return false;
  if (error == std::errc::result_out_of_range && std::fabs(std::strtod(text.c_str(), nullptr)) < 1) {
    value = 0;
    return true;
  }
  return error == std::errc() && std::isfinite(value);
}

bool ReadWhole(const std::string& text, uint64_t most, uint64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value <= most;
}

// "A,B" as two numbers.
bool ReadNumberPair(const std::string& text, double& a, double& b) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && ReadStrictNumber(text.substr(0, comma), a) &&
         ReadStrictNumber(text.substr(comma + 1), b);
}

bool InRange(const OptionRow& r, double v) { return (r.least_excluded ? v > r.least : v >= r.least) && v <= r.most; }

// The refusal of a value: "--erode-steps needs a whole number from 1 to 1000000, not 'x'".
bool Refuse(const OptionRow& r, const std::string& text, std::string& why) {
  why = std::string(r.name) + " needs " + r.range + ", not '" + text + "'";
  return false;
}

bool TakeErosionNumber(const OptionRow& r, const std::string& text, double& v, std::string& why) {
  return (ReadErosionNumber(text, v) && InRange(r, v)) || Refuse(r, text, why);
}

bool TakeStrictNumber(const OptionRow& r, const std::string& text, double& v, std::string& why) {
  return (ReadStrictNumber(text, v) && InRange(r, v)) || Refuse(r, text, why);
}

// A number first ("--base needs a number, not 'x'"), then its range ("--base needs a
// thickness above 0").
bool TakeNumberThenRange(const OptionRow& r, const std::string& text, double& v, std::string& why) {
  if (!ReadStrictNumber(text, v)) {
    why = std::string(r.name) + " needs a number, not '" + text + "'";
    return false;
  }
  if (InRange(r, v)) return true;
  why = std::string(r.name) + " needs " + r.range;
  return false;
}

bool TakeWhole(const OptionRow& r, const std::string& text, uint32_t& v, std::string& why) {
  uint64_t whole = 0;
  if (!ReadWhole(text, uint64_t(r.most), whole) || double(whole) < r.least) return Refuse(r, text, why);
  v = static_cast<uint32_t>(whole);
  return true;
}

bool EndsWith(const std::string& path, const char* ext) {
  const size_t n = std::char_traits<char>::length(ext);
  if (path.size() < n) return false;
  std::string end = path.substr(path.size() - n);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ext;
}

bool TakePng(const OptionRow& r, const std::string& path, std::string& to, std::string& why) {
  if (!EndsWith(path, ".png")) return Refuse(r, path, why);
  to = path;
  return true;
}

// The readers, one per row.

bool ReadPreview(const OptionRow& r, const std::string& path, ExportOptions& o, std::string& why) {
  if (LowerExtension(path) != ".png") return Refuse(r, path, why);
  o.outputs.push_back({path, Format::Preview});
  return true;
}

bool ReadPad(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.pad = o.maps.pad = true;
  return true;
}

bool ReadSimplify(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeNumberThenRange(r, text, o.simplify, why);
}

bool ReadBase(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeNumberThenRange(r, text, o.base, why);
}

bool ReadSize(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeWhole(r, text, o.maps.size, why);
}

bool ReadTiles(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return ReadTileCounts(text, o.maps.tile_columns, o.maps.tile_rows) || Refuse(r, text, why);
}

bool ReadFor(const OptionRow& r, const std::string& engine, ExportOptions& o, std::string& why) {
  return ReadEnginePreset(engine, o.preset) || Refuse(r, engine, why);
}

bool ReadErode(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.erode.erode = true;
  return true;
}

bool ReadVerbose(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.erode.verbose = true;
  return true;
}

bool ReadErodeModel(const OptionRow& r, const std::string& m, ExportOptions& o, std::string& why) {
  if (m == "rivers") o.erode.model = ErodeModel::Rivers;
  else if (m == "pipes") o.erode.model = ErodeModel::Pipes;
  else if (m == "both") o.erode.model = ErodeModel::Both;
  else return Refuse(r, m, why);
  return true;
}

bool ReadErodeSteps(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  uint32_t steps = 0;
  if (!TakeWhole(r, text, steps, why)) return false;
  o.erode.settings.steps = o.erode.rivers.steps = steps;
  return true;
}

bool ReadErodeSeed(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeWhole(r, text, o.erode.settings.seed, why);
}

bool ReadErodeTalus(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  double talus = 0;
  if (!TakeErosionNumber(r, text, talus, why)) return false;
  o.erode.settings.talus = o.erode.rivers.talus = talus;
  return true;
}

bool ReadErodeIncision(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.rivers.incision, why);
}

bool ReadErodeYears(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.rivers.years, why);
}

bool ReadErodeDiffusion(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.rivers.diffusion, why);
}

bool ReadErodeSediment(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.rivers.sediment, why);
}

bool ReadErodeEdges(const OptionRow& r, const std::string& e, ExportOptions& o, std::string& why) {
  if (e != "open" && e != "closed") return Refuse(r, e, why);
  o.erode.rivers.open_edges = e == "open";
  return true;
}

bool ReadRivers(const OptionRow& r, const std::string& path, ExportOptions& o, std::string& why) {
  if (!EndsWith(path, ".geojson")) return Refuse(r, path, why);
  o.erode.rivers_path = path;
  return true;
}

bool ReadRiverArea(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.river_area, why);
}

bool ReadErodeRain(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.settings.rain, why);
}

bool ReadErodeErosion(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.settings.erosion_rate, why);
}

bool ReadErodeDeposition(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeErosionNumber(r, text, o.erode.settings.deposition_rate, why);
}

bool ReadErosionMaps(const OptionRow& r, const std::string& prefix, ExportOptions& o, std::string& why) {
  if (prefix.empty()) {
    why = std::string(r.name) + " needs " + r.range;
    return false;
  }
  o.erode.maps_prefix = prefix;
  return true;
}

bool ReadWeights(const OptionRow& r, const std::string& path, ExportOptions& o, std::string& why) {
  if (path.find("{layer}") == std::string::npos) return Refuse(r, path, why);
  return TakePng(r, path, o.surface.weights, why);
}

bool ReadSplat(const OptionRow& r, const std::string& path, ExportOptions& o, std::string& why) {
  return TakePng(r, path, o.surface.splat, why);
}

bool ReadNormals(const OptionRow& r, const std::string& path, ExportOptions& o, std::string& why) {
  return TakePng(r, path, o.surface.normals, why);
}

bool ReadNormalsDirectx(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.surface.directx = true;
  return true;
}

bool ReadNormals16(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.surface.normals_16 = true;
  return true;
}

bool ReadTexture(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.surface.texture = true;
  return true;
}

bool ReadCenter(const OptionRow&, const std::string&, ExportOptions& o, std::string&) {
  o.surface.center = true;
  return true;
}

bool ReadHeightScale(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  return TakeStrictNumber(r, text, o.surface.height_scale, why);
}

bool ReadExtent(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  if (!TakeStrictNumber(r, text, o.size.extent, why)) return false;
  o.size.has_extent = true;
  return true;
}

bool ReadRelief(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  SizeOptions& s = o.size;
  if (!ReadNumberPair(text, s.low, s.high) || !(s.low < s.high) || !(s.low >= r.least) || !(s.high <= r.most))
    return Refuse(r, text, why);
  s.has_relief = true;
  return true;
}

bool ReadCrs(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  uint32_t code = 0;
  if (text.size() < 6 || text.compare(0, 5, "EPSG:") != 0) return Refuse(r, text, why);
  auto [end, error] = std::from_chars(text.data() + 5, text.data() + text.size(), code);
  if (error != std::errc() || end != text.data() + text.size() || !InRange(r, code)) return Refuse(r, text, why);
  o.place.epsg = code;
  return true;
}

bool ReadOrigin(const OptionRow& r, const std::string& text, ExportOptions& o, std::string& why) {
  if (!ReadNumberPair(text, o.place.easting, o.place.northing)) return Refuse(r, text, why);
  o.place.has_origin = true;
  return true;
}

// Every option, in the order of --help.
const std::vector<OptionRow> Rows = {
    {"--preview", "FILE.png", OptionKind::File, OptionGroup::Export, "a .png file", 0, 0, false,
     "", "",
     "also write a colour picture of the landscape seen from above",
     ReadPreview},
    {"--pad", "", OptionKind::Flag, OptionGroup::Export, "", 0, 0, false,
     "", "",
     "add a row and a column repeating the last ones to the height\n"
     "maps (.png .r16 .raw .exr), --preview, --erosion-maps, --weights,\n"
     "--splat and --normals, for the 2^n + 1 sizes terrain engines want",
     ReadPad},
    {"--simplify", "RATIO", OptionKind::Number, OptionGroup::Export, "a ratio above 0 and at most 1", 0, 1, true,
     "", "",
     "keep about RATIO (0 to 1, e.g. 0.1) of the triangles of the mesh\n"
     "outputs, the grid's outline and material borders kept",
     ReadSimplify},
    {"--base", "T", OptionKind::Number, OptionGroup::Export, "a thickness above 0", 0, kNoLimit, true,
     "5% of the height range", "",
     "the STL's base lies T units below the lowest point (default 5%\n"
     "of the height range)",
     ReadBase},
    {"--size", "N", OptionKind::Whole, OptionGroup::Export,
     "a whole number of points from 2 to 65536", 2, 65536, false,
     "", "",
     "resample the grid to N x N points for every output (Catmull-Rom\n"
     "enlarging, an area average shrinking; corners and sea kept)",
     ReadSize},
    {"--tiles", "CxR", OptionKind::Text, OptionGroup::Export,
     "COLUMNSxROWS (e.g. 4x4), each from 1 to 4096", 1, 4096, false,
     "", "",
     "cut each height map into C x R tiles sharing their edge rows and\n"
     "columns, named by {x} and {y} in its name (land_x{x}_y{y}.png)",
     ReadTiles},
    {"--for", "ENGINE", OptionKind::Choice, OptionGroup::Export, "unreal, unity, godot or blender", 0, 0, false,
     "", "",
     "write NAME.png, .raw, .exr or .glb as unreal, unity, godot or\n"
     "blender imports them, at the size it wants, and say what was chosen\n"
     "with the numbers its import asks for (they are in the .json too)",
     ReadFor},
    {"--erode", "", OptionKind::Flag, OptionGroup::ErosionSwitch, "", 0, 0, false,
     "", "",
     "erode the landscape before writing it (the sea, the points at the\n"
     "lowest height, takes what reaches it)",
     ReadErode},
    {"--erode-model", "M", OptionKind::Choice, OptionGroup::Erosion, "rivers, pipes or both", 0, 0, false,
     "rivers", "",
     "rivers, pipes or both (default rivers). rivers: water routed over\n"
     "the whole land to the sea and the edges cuts valleys by stream\n"
     "power, lays its sediment down in valley floors, fans and lakes,\n"
     "and the hillslopes creep; pipes: rain running cell by cell through\n"
     "pipes, with rills and screes but no rivers; both: the rivers, then\n"
     "a quarter of the pipes' steps",
     ReadErodeModel},
    {"--erode-steps", "N", OptionKind::Whole, OptionGroup::Erosion,
     "a whole number from 1 to 1000000", 1, 1000000, false,
     "12 for the rivers, each an implicit step of the years / N; for the pipes a quarter of the grid's "
     "side, at least 64", "",
     "steps (default 12 for the rivers, each an implicit step of the years\n"
     "/ N; for the pipes a quarter of the grid's side, at least 64)",
     ReadErodeSteps},
    {"--erode-talus", "S", OptionKind::Number, OptionGroup::Erosion, "a slope of 0 or more", 0, 1e30, false,
     "2.5", "",
     "the steepest slope that stays on dry ground, rise over run\n"
     "(default 2.5)",
     ReadErodeTalus},
    {"--erode-incision", "K", OptionKind::Number, OptionGroup::Rivers,
     "a rate above 0 and at most 1 a year", 0, 1, true,
     "1e-05", "The rivers' settings, in the scene's units (one unit is one metre) and model years:",
     "stream power E = K sqrt(A) S: the rate a river draining an area A\n"
     "cuts a slope S, per year (default 1e-05); a knickpoint climbs the\n"
     "main river at about K x the map's width a year",
     ReadErodeIncision},
    {"--erode-years", "T", OptionKind::Number, OptionGroup::Rivers,
     "a time above 0 and at most 1e12 years", 0, 1e12, true,
     "0.6 / K, 60000 years: the main rivers cut back over about 60 % of the map, at any grid size", "",
     "the time eroded (default 0.6 / K, 60000 years: the main rivers cut\n"
     "back over about 60 % of the map, at any grid size)",
     ReadErodeYears},
    {"--erode-diffusion", "D", OptionKind::Number, OptionGroup::Rivers, "a diffusion of 0 or more", 0, 1e30, false,
     "the map's width / 400, squared, over the years: ridges round off over a four-hundredth of the map", "",
     "hillslope creep in units squared a year (default the map's width\n"
     "/ 400, squared, over the years: ridges round off over a\n"
     "four-hundredth of the map)",
     ReadErodeDiffusion},
    {"--erode-sediment", "G", OptionKind::Number, OptionGroup::Rivers, "a number from 0 to 100", 0, 100, false,
     "0.25", "",
     "how readily the rivers lay their load down, 0 (all carried to the\n"
     "sea) to 100 (default 0.25); a river drops its load over a length\n"
     "that grows with its drainage area, 1 / G times it",
     ReadErodeSediment},
    {"--erode-edges", "E", OptionKind::Choice, OptionGroup::Rivers, "open or closed", 0, 0, false,
     "open", "",
     "open or closed (default open); open: the grid's edges let water\n"
     "and sediment out, the map being a window on a larger land;\n"
     "closed: only the sea does",
     ReadErodeEdges},
    {"--rivers", "FILE.geojson", OptionKind::File, OptionGroup::Rivers, "a .geojson file", 0, 0, false,
     "", "",
     "also write the river network: each reach from source or\n"
     "confluence to the next with its Strahler order, drainage area and\n"
     "width, and the lakes as polygons with their level, in the scene's\n"
     "units (not WGS 84 degrees)",
     ReadRivers},
    {"--river-area", "A", OptionKind::Number, OptionGroup::Rivers, "an area above 0", 0, 1e30, true,
     "0.2 % of the map's area", "",
     "with --rivers: the drainage area where a river starts, units\n"
     "squared (default 0.2 % of the map's area)",
     ReadRiverArea},
    {"--erode-rain", "R", OptionKind::Number, OptionGroup::Pipes, "a depth of 0 or more", 0, 1e30, false,
     "1/50 of the grid step", "The pipe model's settings (--erode-model pipes or both):",
     "water rained per step, a depth in scene units (default 1/50 of\n"
     "the grid step)",
     ReadErodeRain},
    {"--erode-erosion", "K", OptionKind::Number, OptionGroup::Pipes, "a share from 0 to 1", 0, 1, false,
     "0.3", "",
     "share of the missing load the water takes from the ground per\n"
     "step, 0 to 1 (default 0.3)",
     ReadErodeErosion},
    {"--erode-deposition", "K", OptionKind::Number, OptionGroup::Pipes, "a share from 0 to 1", 0, 1, false,
     "0.1", "",
     "share of the excess load laid down per step, 0 to 1 (default 0.1)",
     ReadErodeDeposition},
    {"--erode-seed", "N", OptionKind::Whole, OptionGroup::Pipes,
     "a whole number from 0 to 4294967295", 0, 4294967295, false,
     "1", "",
     "the rain's pattern, a whole number (default 1)",
     ReadErodeSeed},
    {"--erosion-maps", "PREFIX", OptionKind::Text, OptionGroup::Erosion, "a prefix for the files' names", 0, 0, false,
     "", "",
     "also write PREFIX_flow.png, PREFIX_wear.png and\n"
     "PREFIX_deposit.png: where water ran, the depth eroded and the\n"
     "depth deposited; with the rivers also PREFIX_lakes.png (the\n"
     "lakes' depth) and PREFIX_drainage.png (the drainage area on a log\n"
     "scale); 16-bit grey, tEXt Scale = what 65535 stands for",
     ReadErosionMaps},
    {"--verbose", "", OptionKind::Flag, OptionGroup::ErosionSwitch, "", 0, 0, false,
     "", "",
     "report on the erosion (steps, material moved, lakes)",
     ReadVerbose},
    {"--weights", "PATTERN", OptionKind::File, OptionGroup::Surface, "a .png name with {layer} in it", 0, 0, false,
     "", "",
     "also write a weight map per layer, 8-bit grey, {layer} in the name\n"
     "standing for snow, water, rock and grass (w_{layer}.png): each\n"
     "point's share of the faces around it of that layer, the four\n"
     "summing to 255 (a scene's materials, or without them landgen's\n"
     "rule on the heights, the sea the lowest points, the snow the top)",
     ReadWeights},
    {"--splat", "FILE.png", OptionKind::File, OptionGroup::Surface, "a .png file", 0, 0, false,
     "", "",
     "the four weights in one RGBA picture: red snow, green water, blue\n"
     "rock, alpha grass (a Unity alphamap)",
     ReadSplat},
    {"--normals", "FILE.png", OptionKind::File, OptionGroup::Surface, "a .png file", 0, 0, false,
     "", "",
     "also write the surface's normals as an RGB picture (red east,\n"
     "green north, blue up: OpenGL's convention, for Blender, Godot, Unity)",
     ReadNormals},
    {"--normals-directx", "", OptionKind::Flag, OptionGroup::Surface, "", 0, 0, false,
     "", "",
     "green points south instead (DirectX's convention, for Unreal)",
     ReadNormalsDirectx},
    {"--normals-16", "", OptionKind::Flag, OptionGroup::Surface, "", 0, 0, false,
     "", "",
     "the normal map with 16 bits a channel",
     ReadNormals16},
    {"--texture", "", OptionKind::Flag, OptionGroup::Surface, "", 0, 0, false,
     "", "",
     "lay the preview picture on the .glb (embedded) and the .obj\n"
     "(NAME_texture.png beside it, map_Kd in the .mtl)",
     ReadTexture},
    {"--center", "", OptionKind::Flag, OptionGroup::Surface, "", 0, 0, false,
     "", "",
     "move the meshes so the middle of the grid is at the origin and\n"
     "the sea (or the lowest point) at height 0",
     ReadCenter},
    {"--height-scale", "F", OptionKind::Number, OptionGroup::Surface,
     "a number above 0 (at most 1e30)", 0, 1e30, true,
     "", "",
     "multiply the meshes' heights by F",
     ReadHeightScale},
    {"--extent", "WIDTH", OptionKind::Number, OptionGroup::Size,
     "a width in metres above 0 and at most 10000000", 0, 10000000, true,
     "a height map's description NAME.json or a GeoTIFF's pixel size, else 1 m a point; a scene's own box", "",
     "the landscape's width in metres, from its west column to its east\n"
     "one: a height map's grid spans it, a scene's X and Y are scaled\n"
     "to it (default: a height map's description NAME.json or a\n"
     "GeoTIFF's pixel size, else 1 m a point; a scene's own box)",
     ReadExtent},
    {"--relief", "LOW,HIGH", OptionKind::Text, OptionGroup::Size,
     "LOW,HIGH in metres, LOW below HIGH, each from -1000000 to 1000000", -1000000, 1000000, false,
     "the description, else a PNG's HeightRange text, else 0 to 255 for a PNG's values 0 to the largest; "
     "a scene's own heights", "",
     "the heights of the lowest and highest point, in metres (default:\n"
     "the description, else a PNG's HeightRange text, else 0 to 255\n"
     "for a PNG's values 0 to the largest; a scene's own heights)",
     ReadRelief},
    {"--crs", "EPSG:CODE", OptionKind::Text, OptionGroup::Size, "EPSG:CODE (e.g. EPSG:32633)", 1024, 999999, false,
     "", "",
     "the projected coordinate system, in metres, of the .tif outputs",
     ReadCrs},
    {"--origin", "E,N", OptionKind::Text, OptionGroup::Size, "EASTING,NORTHING in metres", 0, 0, false,
     "", "",
     "the easting and northing of the map's north-west corner there",
     ReadOrigin},
    {"--help", "", OptionKind::Action, OptionGroup::Export, "", 0, 0, false,
     "", "",
     "show this help and end",
     nullptr},
    {"--version", "", OptionKind::Action, OptionGroup::Export, "", 0, 0, false,
     "", "",
     "show the version and end",
     nullptr},
};

bool TakesValue(const OptionRow& row) { return row.kind != OptionKind::Action && row.kind != OptionKind::Flag; }

bool InScope(const OptionRow& row, OptionScope scope) {
  const bool erosion = row.group == OptionGroup::ErosionSwitch || row.group == OptionGroup::Erosion ||
                       row.group == OptionGroup::Rivers || row.group == OptionGroup::Pipes;
  return scope == OptionScope::Export || (scope == OptionScope::Erosion && erosion);
}

// The options given, for the checks of their effect (the erosion's apart, --erode and
// --verbose aside).
void NoteGiven(const OptionRow& row, ExportOptions& o) {
  if (std::find(o.given.begin(), o.given.end(), row.name) == o.given.end()) o.given.push_back(row.name);
  const OptionGroup g = row.group;
  if (g != OptionGroup::Erosion && g != OptionGroup::Rivers && g != OptionGroup::Pipes) return;
  if (std::find(o.erode.given.begin(), o.erode.given.end(), row.name) == o.erode.given.end())
    o.erode.given.push_back(row.name);
}

ArgumentsRead RefuseUnknown(ArgumentsRead read, const std::string& arg, const std::string& name) {
  read.unknown_arg = arg;
  read.unknown_name = name;
  read.refusal = "unknown option '" + arg + "'";
  return read;
}

}  // namespace

const std::vector<OptionRow>& OptionRows() { return Rows; }

const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : Rows)
    if (name == row.name) return &row;
  return nullptr;
}

std::string OptionHelpLines() {
  std::string lines;
  for (const OptionRow& row : Rows) {
    if (row.heading[0] != '\0') lines += std::string(row.heading) + "\n";
    std::string head = std::string("  ") + row.name + (row.value[0] != '\0' ? std::string(" ") + row.value : "");
    head.resize(std::max<size_t>(head.size() + 2, 22), ' ');
    lines += head;
    for (const char* at = row.help;;) {
      const char* end = std::strchr(at, '\n');
      lines.append(at, end ? end : at + std::strlen(at));
      lines += "\n";
      if (end == nullptr) break;
      lines += std::string(22, ' ');
      at = end + 1;
    }
  }
  return lines;
}

ArgumentsRead ReadArguments(const std::vector<std::string>& args, OptionScope scope, ExportOptions& o) {
  ArgumentsRead read;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg == "-" || arg.rfind("--", 0) != 0) {
      if (!options_end && arg.size() > 1 && arg[0] == '-') return RefuseUnknown(read, arg, arg);
      read.names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionRow* row = FindOption(name);
    if (row == nullptr || !InScope(*row, scope) || (eq != std::string::npos && !TakesValue(*row)))
      return RefuseUnknown(read, arg, name);
    if (row->kind == OptionKind::Action) {
      read.action = row;
      return read;
    }
    std::string value;
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    else if (TakesValue(*row) && i + 1 >= args.size()) read.refusal = name + " needs a value";
    else if (TakesValue(*row)) value = args[++i];
    if (read.refusal.empty() && !row->read(*row, value, o, read.refusal) && read.refusal.empty())
      read.refusal = name + ": refused";
    if (!read.refusal.empty()) return read;
    NoteGiven(*row, o);
  }
  return read;
}

bool CheckOptionEffects(const ExportOptions& o, std::string& why) {
  const ErodeOptions& e = o.erode;
  for (const std::string& name : e.given) {
    const OptionRow* row = FindOption(name);
    const OptionGroup group = row ? row->group : OptionGroup::Erosion;
    if (!e.erode) why = name + " needs --erode";
    else if (group == OptionGroup::Pipes && e.model == ErodeModel::Rivers)
      why = name + " tunes the pipe model: it needs --erode-model pipes or both";
    else if (group == OptionGroup::Rivers && e.model == ErodeModel::Pipes)
      why = name + " tunes the rivers: it needs --erode-model rivers or both";
    else if (name == "--river-area" && e.rivers_path.empty())
      why = "--river-area needs --rivers";
    else
      continue;
    return false;
  }
  if (e.verbose && !e.erode) {
    why = "--verbose needs --erode";
    return false;
  }
  if ((o.surface.directx || o.surface.normals_16) && o.surface.normals.empty()) {
    why = "--normals-directx and --normals-16 need --normals";
    return false;
  }
  return true;
}

namespace {

bool IsMesh(Format f) { return FormatRow(f).kind == FormatKind::Mesh; }
bool IsStl(Format f) { return f == Format::Stl; }
bool IsHeightMap(Format f) { return FormatRow(f).kind == FormatKind::HeightMap; }
bool CarriesPlace(Format f) { return f == Format::Tif || f == Format::Png || f == Format::R16 || f == Format::RiverNetwork; }

// What --pad adds its row and column to: the height maps and the pictures and maps of the
// grid, not the .obj's texture (the preview as it is) nor the river network.
bool IsPadded(Format f) {
  const FormatKind kind = FormatRow(f).kind;
  return kind == FormatKind::HeightMap || (kind == FormatKind::Picture && f != Format::ObjTexture) ||
         (kind == FormatKind::Map && f != Format::RiverNetwork);
}

// An option that shapes some outputs only, and what it needs when the run writes none of
// them.
struct OutputEffect {
  const char* name;
  bool (*shapes)(Format);
  const char* needs;  // after "--NAME needs "; {mesh} and {map} stand for the formats' lists
};

constexpr OutputEffect OutputEffects[] = {
    {"--pad", IsPadded,
     "an output it pads: a height map ({map}), --preview, --erosion-maps, --weights, --splat or --normals"},
    {"--simplify", IsMesh, "a mesh output ({mesh})"},
    {"--base", IsStl, "an .stl output"},
    {"--tiles", IsHeightMap, "a height map output ({map})"},
    {"--center", IsMesh, "a mesh output ({mesh})"},
    {"--height-scale", IsMesh, "a mesh output ({mesh})"},
    {"--crs", CarriesPlace, "an output that carries a place: .tif, .png, .r16 or --rivers"},
    {"--origin", CarriesPlace, "an output that carries a place: .tif, .png, .r16 or --rivers"},
};

// The files --for ENGINE writes, by format.
std::vector<Format> PresetFormats(EnginePreset preset) {
  switch (preset) {
    case EnginePreset::Unreal: return {Format::Png};
    case EnginePreset::Unity: return {Format::R16};
    case EnginePreset::Godot: return {Format::Exr, Format::R16};
    case EnginePreset::Blender: return {Format::Glb};
    case EnginePreset::None: break;
  }
  return {};
}

// The formats the run writes: its outputs, those --for chooses and the erosion's maps.
std::vector<Format> WrittenFormats(const ExportOptions& o) {
  std::vector<Format> formats = PresetFormats(o.preset);
  for (const Output& out : o.outputs) formats.push_back(out.format);
  if (!o.erode.maps_prefix.empty())
    for (const Output& map : ErosionMapOutputs(o.erode.maps_prefix, o.erode.model)) formats.push_back(map.format);
  return formats;
}

std::string SayNeeds(const char* needs) {
  std::string text = needs;
  for (const auto& [mark, kind] : {std::pair{"{mesh}", FormatKind::Mesh}, std::pair{"{map}", FormatKind::HeightMap}})
    if (const size_t at = text.find(mark); at != std::string::npos)
      text.replace(at, std::strlen(mark), ExtensionsOfKind(kind));
  return text;
}

bool Given(const ExportOptions& o, const char* name) {
  return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

}  // namespace

bool CheckOutputEffects(const ExportOptions& o, std::string& why) {
  const std::vector<Format> formats = WrittenFormats(o);
  for (const OutputEffect& effect : OutputEffects) {
    if (!Given(o, effect.name) || std::any_of(formats.begin(), formats.end(), effect.shapes)) continue;
    why = std::string(effect.name) + " needs " + SayNeeds(effect.needs);
    return false;
  }
  if (o.preset == EnginePreset::Blender && Given(o, "--center")) {
    why = "--center has no effect with --for blender, which centres the mesh itself";
    return false;
  }
  return true;
}
