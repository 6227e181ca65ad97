// The table of output formats (output_formats.h): one writer a row, each in the shape
// FormatWriter, calling the format's own writer; and the page's downloads.
#include "output_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "river_network.h"

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The river network's place: that of the map when it has one (its north-west point at the
// map's, in metres), else the scene's own X and Y.
NetworkPlace NetworkPlaceOf(const ExportWork& work) {
  const LandPlace& p = work.plan.place;
  const ErosionMaps& m = work.maps;
  NetworkPlace place;
  place.epsg = p.epsg;
  if (p.epsg && p.anchored) {
    place.east = p.west + m.dx / 2 - m.x0;
    place.north = p.north - m.dy / 2 - (m.y0 + double(std::max(1u, m.side) - 1) * m.dy);
  }
  return place;
}

// The side of the erosion's maps as written: the grid's, and --pad's row (PadErosionMaps).
uint32_t ErosionSide(const WriteCall& c) { return c.work.land.grid_size + (c.options.pad ? 1 : 0); }

// The writers, one per row, each in the one shape FormatWriter.

bool WriteGlbFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteGlb(*c.work.shape, c.work.mesh, WantsTextureCoordinates(c.options.surface), c.work.surface.texture_png,
                  file);
}

// The .obj, and its .mtl (when it has one) into the call's set.
bool WriteObjFile(const WriteCall& c, const Output& out, OutputFile& obj, std::string& why) {
  const ExportOptions& o = c.options;
  const ExportWork& work = c.work;
  const bool uv = WantsTextureCoordinates(o.surface);
  if (!HasMaterialLibrary(o, work.land)) return WriteObj(*work.shape, work.mesh, "", uv, "", obj, nullptr);
  OutputFile* mtl = AddOutputFile(c.files, MaterialLibraryPath(out.path), why);
  if (mtl == nullptr) return false;
  const bool ok = WriteObj(*work.shape, work.mesh, BaseName(MaterialLibraryPath(out.path)), uv,
                           o.surface.texture ? BaseName(ObjTexturePath(out.path)) : "", obj, mtl) &&
                  CloseOutput(*mtl);
  if (!ok) why = !obj.error.empty() ? obj.error : mtl->error;
  return ok;
}

bool WritePlyFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WritePly(*c.work.shape, c.work.mesh, file);
}

bool WriteStlFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteStl(*c.work.shape, c.options.simplify, c.work.base, file);
}

// A height map is written as the parts it is planned into.
bool WritePlannedAway(const WriteCall&, const Output&, OutputFile&, std::string&) { return true; }

bool WriteMapPartFile(const WriteCall& c, const Output& out, OutputFile& file, std::string&) {
  return WriteMapPart(c.work.land, c.work.plan, out.part, file);
}

bool WriteMapDescriptionFile(const WriteCall& c, const Output& out, OutputFile& file, std::string&) {
  return WriteMapDescription(c.work.land, c.work.plan, out.part, c.work.input_name, file);
}

bool WriteSidecarFile(const WriteCall& c, const Output& out, OutputFile& file, std::string&) {
  return WriteSidecar(c.work.land, c.work.plan, out.part, out.sidecar, file);
}

bool WritePreviewFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WritePreviewPng(c.work.land, c.work.grid, c.options.pad, file);
}

bool WriteFlowMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteErosionMap(c.work.maps.flow, ErosionSide(c), file);
}

bool WriteWearMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteErosionMap(c.work.maps.wear, ErosionSide(c), file);
}

bool WriteDepositMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteErosionMap(c.work.maps.deposit, ErosionSide(c), file);
}

bool WriteLakeMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteErosionMap(c.work.maps.lakes, ErosionSide(c), file);
}

bool WriteDrainageMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  const ErosionMaps& m = c.work.maps;
  return WriteDrainageMap(m.drainage, ErosionSide(c), m.dx * m.dy, file);
}

bool WriteRiverNetworkFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteRiverNetwork(c.work.maps, c.options.erode.river_area, NetworkPlaceOf(c.work), file);
}

bool WriteWeightMapFile(const WriteCall& c, const Output& out, OutputFile& file, std::string&) {
  return WriteWeightMap(c.work.grid, c.work.surface.layers, int(out.part), c.options.pad, file);
}

bool WriteSplatMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteSplatMap(c.work.grid, c.work.surface.layers, c.options.pad, file);
}

bool WriteNormalMapFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WriteNormalMap(c.work.grid, c.options.surface, c.options.pad, file);
}

bool WriteObjTextureFile(const WriteCall& c, const Output&, OutputFile& file, std::string&) {
  return WritePreviewPng(c.work.land, c.work.grid, false, file);
}

constexpr uint8_t Grid = SquareGrid;
constexpr MapFormat NoMap = MapFormat::Png;  // unread: not a height map

// Every output format; --help and the messages list them in this order.
const std::vector<OutputFormat> Rows = {
    {Format::Glb, ".glb", ".glb", FormatKind::Mesh, GroupedFaces, NoMap, WriteGlbFile,
     "glTF 2.0 binary: one mesh, Y up, faces grouped by material"},
    {Format::Obj, ".obj", ".obj", FormatKind::Mesh, GroupedFaces | CopiedCorners, NoMap, WriteObjFile,
     "Wavefront OBJ, Y up, with its .mtl beside it (usemtl per material)"},
    {Format::Ply, ".ply", ".ply", FormatKind::Mesh, GroupedFaces | CopiedCorners, NoMap, WritePlyFile,
     "PLY, binary little-endian, Z up, material colours per vertex"},
    {Format::Stl, ".stl", ".stl", FormatKind::Mesh, Grid, NoMap, WriteStlFile,
     "STL, binary: a closed solid (surface, four walls, flat base) for a slicer"},
    {Format::Png, ".png", ".png", FormatKind::HeightMap, Grid, MapFormat::Png, WritePlannedAway,
     "16-bit grayscale height map, one pixel per grid point (lowest 0, highest 65535)"},
    {Format::R16, ".r16", ".raw .r16", FormatKind::HeightMap, Grid, MapFormat::R16, WritePlannedAway,
     "the same values raw, 16-bit little-endian (Unity's Import Raw); .r16 is\n"
     "         the same file under the other name"},
    {Format::Exr, ".exr", ".exr", FormatKind::HeightMap, Grid, MapFormat::Exr, WritePlannedAway,
     "OpenEXR, the heights as 32-bit floats in the scene's units (Terrain3D)"},
    {Format::Tif, ".tif", ".tif", FormatKind::HeightMap, Grid, MapFormat::Tif, WritePlannedAway,
     "GeoTIFF, the heights as 32-bit floats, placed in the scene's units or on the\n"
     "         earth by --crs and --origin (GDAL, QGIS)"},
    {Format::Preview, "--preview", "", FormatKind::Picture, Grid, NoMap, WritePreviewFile, ""},
    {Format::MapPart, "a height map", "", FormatKind::Planned, Grid, NoMap, WriteMapPartFile, ""},
    {Format::MapDescription, "a height map", "", FormatKind::Planned, Grid, NoMap, WriteMapDescriptionFile, ""},
    {Format::MapSidecar, "a height map", "", FormatKind::Planned, Grid, NoMap, WriteSidecarFile, ""},
    {Format::FlowMap, "--erosion-maps", "", FormatKind::Map, Grid, NoMap, WriteFlowMapFile, ""},
    {Format::WearMap, "--erosion-maps", "", FormatKind::Map, Grid, NoMap, WriteWearMapFile, ""},
    {Format::DepositMap, "--erosion-maps", "", FormatKind::Map, Grid, NoMap, WriteDepositMapFile, ""},
    {Format::LakeMap, "--erosion-maps", "", FormatKind::Map, Grid, NoMap, WriteLakeMapFile, ""},
    {Format::DrainageMap, "--erosion-maps", "", FormatKind::Map, Grid, NoMap, WriteDrainageMapFile, ""},
    {Format::RiverNetwork, "--rivers", "", FormatKind::Map, Grid, NoMap, WriteRiverNetworkFile, ""},
    {Format::WeightMap, "--weights", "", FormatKind::Picture, Grid, NoMap, WriteWeightMapFile, ""},
    {Format::SplatMap, "--splat", "", FormatKind::Picture, Grid, NoMap, WriteSplatMapFile, ""},
    {Format::NormalMap, "--normals", "", FormatKind::Picture, Grid, NoMap, WriteNormalMapFile, ""},
    {Format::ObjTexture, "--texture", "", FormatKind::Picture, Grid, NoMap, WriteObjTextureFile, ""},
};

// The formats of --erosion-maps' files, in ErosionMapPaths's order.
const Format ErosionMapFormats[] = {Format::FlowMap, Format::WearMap, Format::DepositMap, Format::LakeMap,
                                    Format::DrainageMap};

// The page's downloads, in the order of its list.
const std::vector<PageDownload> Downloads = {
    {Format::Glb, "land.glb", "glTF binary", "", "land.glb", false},
    {Format::Obj, "land.obj", "Wavefront OBJ", "", "land.obj", false},
    {Format::Obj, "land.mtl", "the OBJ's materials", "", "land.obj", false},
    {Format::Ply, "land.ply", "PLY, colours per vertex", "", "land.ply", false},
    {Format::Stl, "land.stl", "STL solid for a slicer", "", "land.stl", false},
    {Format::Png, "land.png", "16-bit height map", "", "land.png", false},
    {Format::MapDescription, "land.png.json", "the height map's description", "", "land.png", false},
    {Format::R16, "land.r16", "raw 16-bit heights", "", "land.r16", false},
    {Format::MapDescription, "land.r16.json", "the raw heights' description", "", "land.r16", false},
    {Format::Exr, "land.exr", "float height map (OpenEXR)", "", "land.exr", false},
    {Format::MapDescription, "land.exr.json", "the float map's description", "", "land.exr", false},
    {Format::Preview, "land_preview.png", "preview from above", "--preview land_preview.png", "", false},
    {Format::WeightMap, "land_snow.png", "weight map: snow", "--weights land_{layer}.png", "", false},
    {Format::WeightMap, "land_water.png", "weight map: water", "--weights land_{layer}.png", "", false},
    {Format::WeightMap, "land_rock.png", "weight map: rock", "--weights land_{layer}.png", "", false},
    {Format::WeightMap, "land_grass.png", "weight map: grass", "--weights land_{layer}.png", "", false},
    {Format::SplatMap, "land_splat.png", "splat map (RGBA weights)", "--splat land_splat.png", "", false},
    {Format::NormalMap, "land_normals.png", "normal map", "--normals land_normals.png", "", false},
    {Format::ObjTexture, "land_texture.png", "the OBJ's texture", "--texture", "land.obj", false},
    {Format::FlowMap, "land_flow.png", "erosion: water flow", "--erosion-maps land", "land.r16", true},
    {Format::WearMap, "land_wear.png", "erosion: ground worn away", "--erosion-maps land", "land.r16", true},
    {Format::DepositMap, "land_deposit.png", "erosion: ground laid down", "--erosion-maps land", "land.r16", true},
    {Format::Png, "land_unreal.png", "for Unreal Engine", "--for unreal", "land_unreal", false},
    {Format::MapDescription, "land_unreal.png.json", "for Unreal: description", "--for unreal", "land_unreal", false},
    {Format::R16, "land_unity.raw", "for Unity", "--for unity", "land_unity", false},
    {Format::MapDescription, "land_unity.raw.json", "for Unity: description", "--for unity", "land_unity", false},
    {Format::Exr, "land_godot.exr", "for Godot (Terrain3D)", "--for godot", "land_godot", false},
    {Format::MapDescription, "land_godot.exr.json", "for Godot: description", "--for godot", "land_godot", false},
    {Format::R16, "land_godot.raw", "for Godot: 16-bit raw", "--for godot", "land_godot", false},
    {Format::MapDescription, "land_godot.raw.json", "for Godot: .raw description", "--for godot", "land_godot", false},
    {Format::Glb, "land_blender.glb", "for Blender", "--for blender", "land_blender", false},
};

// The words of a space-separated list.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  for (const char* at = text; *at != '\0';) {
    const char* end = std::strchr(at, ' ');
    if (end == nullptr) end = at + std::strlen(at);
    if (end > at) words.emplace_back(at, end);
    at = *end == ' ' ? end + 1 : end;
  }
  return words;
}

}  // namespace

const OutputFormat& FormatRow(Format format) {
  return *std::find_if(Rows.begin(), Rows.end(), [format](const OutputFormat& row) { return row.format == format; });
}

const std::vector<OutputFormat>& OutputFormats() { return Rows; }

std::string LowerExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool FormatOfPath(const std::string& path, Format& format) {
  const std::string ext = LowerExtension(path);
  for (const OutputFormat& row : Rows)
    for (const std::string& e : Words(row.extensions))
      if (ext == e) {
        format = row.format;
        return true;
      }
  return false;
}

std::string ExtensionsOfKind(FormatKind kind) {
  std::string list;
  for (const OutputFormat& row : Rows)
    if (row.kind == kind && row.extensions[0] != '\0')
      list += (list.empty() ? "" : " ") + std::string(row.extensions);
  return list;
}

std::string ExtensionsTakingAnyMesh() {
  std::string list;
  for (const OutputFormat& row : Rows)
    if (row.kind == FormatKind::Mesh && (row.needs & SquareGrid) == 0)
      list += (list.empty() ? "" : " ") + std::string(row.extensions);
  return list;
}

std::string EveryExtension() {
  std::string list;
  for (const OutputFormat& row : Rows)
    if (row.extensions[0] != '\0') list += (list.empty() ? "" : " ") + std::string(row.extensions);
  return list;
}

std::string FormatHelpLines() {
  std::string lines;
  for (const OutputFormat& row : Rows) {
    if (row.help[0] == '\0') continue;
    std::string first = Words(row.extensions).front();
    first.resize(std::max<size_t>(first.size() + 1, 7), ' ');
    lines += "  " + first + row.help + "\n";
  }
  return lines;
}

std::string MaterialLibraryPath(const std::string& obj) { return obj.substr(0, obj.size() - 4) + ".mtl"; }

bool HasMaterialLibrary(const ExportOptions& o, const Landscape& land) {
  return land.has_materials || o.surface.texture;
}

std::vector<Output> ErosionMapOutputs(const std::string& prefix, ErodeModel model) {
  const std::vector<std::string> paths = ErosionMapPaths(prefix, model);
  std::vector<Output> outputs;
  for (size_t k = 0; k < paths.size() && k < std::size(ErosionMapFormats); ++k)
    outputs.push_back({paths[k], ErosionMapFormats[k]});
  return outputs;
}

const std::vector<PageDownload>& PageDownloads() { return Downloads; }
