// landexport: one landscape written by landgen (a .ASC scene or a .INC include file) in the
// formats that today's modelling programs, game engines and slicers open.
//
//   landexport [options] INPUT OUTPUT...
//
// Exit status 0 when every output is written, 1 when the input cannot be read or an output
// cannot be written (every file that is replaced is then left as it was; an output written
// in place, such as a device or a hard-linked file, may be left partial), 2 for a usage
// error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_presets.h"
#include "erode_landscape.h"
#include "export_run.h"
#include "height_maps.h"
#include "kept_erosion.h"
#include "land_input.h"
#include "land_size.h"
#include "map_outputs.h"
#include "map_sidecars.h"
#include "terminal_text.h"
#include "landscape.h"
#include "mesh_outputs.h"
#include "output_file.h"
#include "option_table.h"
#include "output_formats.h"
#include "parallel.h"
#include "thread_start.h"
#include "progress_line.h"
#include "step_progress.h"
#include "resample.h"
#include "scene_reader.h"
#include "surface_layers.h"
#include "surface_maps.h"
#ifdef __EMSCRIPTEN__
#include "page_grid.h"
#endif

#ifndef LANDEXPORT_VERSION
#define LANDEXPORT_VERSION "0"
#endif

namespace {

const char* const UsageLine =
    "usage: landexport [options] INPUT OUTPUT...\n"
    "       landexport [options] --for unreal|unity|godot|blender INPUT NAME";

// --help around the lines the tables give (HelpText): the formats' lines of
// output_formats.h after HelpIntro, the height maps' extensions before HelpAfterFormats,
// the options' lines of option_table.h before HelpTail.
const char* const HelpIntro =
    "Writes one landscape made by landgen in the formats other programs open.\n"
    "\n"
    "INPUT is a 3D Studio ASCII scene (.ASC) or a height-map include file (.INC) as landgen\n"
    "writes them, or a height map: a grayscale PNG (8 or 16 bits), an OpenEXR file of float\n"
    "heights or a single-band GeoTIFF (kept in its place); told apart by their content; -\n"
    "reads standard input (a scene or an include file). A height map's size is its\n"
    "description NAME.json when it has one (as landexport writes them), else a PNG's\n"
    "HeightRange, else --extent and --relief. Each OUTPUT's format is chosen by its extension:\n";

const char* const HelpAfterFormats =
    ") gets its description beside it, OUTPUT.json: size,\n"
    "grid step, heights, which edge is north, and the scales the engines' import dialogs ask;\n"
    "a .png also NAME.pgw and NAME.png.aux.xml, a .raw or .r16 NAME.raw.hdr or NAME.r16.hdr,\n"
    "so GIS programs open it in place with its heights.\n"
    "One scene unit is one metre.\n"
    "\n"
    "Options:\n";

const char* const HelpTail =
    "\n"
    "Environment:\n"
    "  LANDEXPORT_THREADS=N  the threads that read and write, 1 to 256 (default: one per\n"
    "                        core); the outputs are the same bytes on any count\n"
    "\n"
    "Exit status: 0 when every output is written, 1 when the input or an output fails\n"
    "(a file that is replaced is then left as it was), 2 for a usage error.\n";

[[noreturn]] void RefuseUsage(const std::string& why) {
  std::fprintf(stderr, "landexport: %s\n%s\nTry 'landexport --help' for more.\n", EscapeControlBytes(why).c_str(),
               UsageLine);
  std::exit(2);
}

bool IsHeightMap(Format f) { return FormatRow(f).kind == FormatKind::HeightMap; }

void AddOutput(const std::string& path, ExportOptions& o) {
  Output out{path, Format::Glb};
  if (!FormatOfPath(path, out.format)) RefuseUsage("'" + path + "': unknown output format (" + EveryExtension() + ")");
  o.outputs.push_back(out);
}

// The weight, splat and normal maps asked for, as outputs.
void AddSurfaceOutputs(ExportOptions& o) {
  const SurfaceOptions& s = o.surface;
  if (!s.weights.empty()) {
    const std::vector<std::string> paths = WeightMapPaths(s.weights);
    for (size_t layer = 0; layer < paths.size(); ++layer) o.outputs.push_back({paths[layer], Format::WeightMap, layer});
  }
  if (!s.splat.empty()) o.outputs.push_back({s.splat, Format::SplatMap});
  if (!s.normals.empty()) o.outputs.push_back({s.normals, Format::NormalMap});
}

// --erosion-maps: the erosion's maps, as outputs (with or without --for).
void AddErosionMaps(ExportOptions& o) {
  if (o.erode.maps_prefix.empty()) return;
  if (!o.erode.erode) RefuseUsage("--erosion-maps needs --erode");
  for (const Output& map : ErosionMapOutputs(o.erode.maps_prefix, o.erode.model)) o.outputs.push_back(map);
}

// --texture: the picture beside each .obj that its .mtl names.
void AddObjTextures(ExportOptions& o) {
  bool mesh = false;
  for (size_t i = 0, count = o.outputs.size(); i < count; ++i) {
    mesh = mesh || o.outputs[i].format == Format::Glb || o.outputs[i].format == Format::Obj;
    if (o.outputs[i].format == Format::Obj) o.outputs.push_back({ObjTexturePath(o.outputs[i].path), Format::ObjTexture});
  }
  if (!mesh) RefuseUsage("--texture needs a .glb or .obj output");
}

// Shows text on standard output and ends the program: status 0, or 1 when it cannot be
// written.
[[noreturn]] void ShowAndEnd(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "landexport: standard output: %s\n", std::strerror(errno));
    std::exit(1);
  }
  std::exit(0);
}

void TakeNames(const std::vector<std::string>& names, ExportOptions& o);

bool HasOutput(const ExportOptions& o, Format f) {
  return std::any_of(o.outputs.begin(), o.outputs.end(), [f](const Output& out) { return out.format == f; });
}

std::string HelpText() {
  return std::string(UsageLine) + "\n\n" + HelpIntro + FormatHelpLines() + "Each height map (" +
         ExtensionsOfKind(FormatKind::HeightMap) + HelpAfterFormats + OptionHelpLines() + HelpTail;
}

// The command line through the table of options, --help and --version shown at once.
ExportOptions ReadOptions(int argc, char** argv) {
  ExportOptions o;
  const ArgumentsRead read = ReadArguments(std::vector<std::string>(argv + 1, argv + argc), OptionScope::Export, o);
  if (read.action != nullptr && std::string(read.action->name) == "--version")
    ShowAndEnd(std::string("landexport ") + LANDEXPORT_VERSION + "\n");
  if (read.action != nullptr) ShowAndEnd(HelpText());
  if (!read.refusal.empty()) RefuseUsage(read.refusal);
  TakeNames(read.names, o);
  return o;
}

// The input and output names after the options, and the checks that need them all.
void TakeNames(const std::vector<std::string>& names, ExportOptions& o) {
  if (names.empty()) RefuseUsage("no input named");
  o.input = names[0];
  if (std::string why; !CheckOptionEffects(o, why)) RefuseUsage(why);
  if (!o.erode.rivers_path.empty()) o.outputs.push_back({o.erode.rivers_path, Format::RiverNetwork});
  AddSurfaceOutputs(o);
  if (o.preset != EnginePreset::None) {
    if (o.surface.texture && o.preset != EnginePreset::Blender) RefuseUsage("--texture needs a .glb or .obj output");
    if (names.size() != 2) RefuseUsage("--for needs INPUT and one NAME");
    if (o.maps.size || o.maps.tile_columns || o.pad) RefuseUsage("--for chooses the size and tiles itself");
    o.preset_name = names[1];
    if (!LowerExtension(o.preset_name).empty() || NamesTilePlace(o.preset_name) || o.preset_name.empty() ||
        o.preset_name.back() == '/')
      RefuseUsage("--for needs NAME as a file name without an extension, not '" + o.preset_name + "'");
    if (std::string why; !CheckOutputEffects(o, why)) RefuseUsage(why);
    if (o.preset == EnginePreset::Blender) o.surface.center = true;
    AddErosionMaps(o);
    return;
  }
  for (size_t i = 1; i < names.size(); ++i) AddOutput(names[i], o);
  if (o.outputs.empty()) RefuseUsage("no output named");
  if (std::string why; !CheckPlaceOptions(o.place, HasOutput(o, Format::Tif) || HasOutput(o, Format::Png) ||
                                                       HasOutput(o, Format::R16) || HasOutput(o, Format::RiverNetwork),
                                          why))
    RefuseUsage(why);
  if (o.surface.texture) AddObjTextures(o);
  for (const Output& out : o.outputs) {
    std::string why;
    if (!CheckTileNames(o.maps, out.path, IsHeightMap(out.format), why)) RefuseUsage(why);
  }
  if (std::string why; !CheckOutputEffects(o, why)) RefuseUsage(why);
  AddErosionMaps(o);
}

int Fail(const std::string& message) {
  StopProgress();
  std::fprintf(stderr, "landexport: %s\n", EscapeControlBytes(message).c_str());
  return 1;
}

// What an output is, for the message that refuses two outputs of one file.
std::string DescribeOutput(const Output& out, const MapPlan& plan) {
  if (out.format != Format::MapPart && out.format != Format::MapDescription) return FormatRow(out.format).name;
  const MapPart& part = plan.parts[out.part];
  std::string what = out.format == Format::MapPart ? "a height map" : "a height map's description";
  if (part.tiled) what += ", tile " + std::to_string(part.tile_x) + "," + std::to_string(part.tile_y);
  return what;
}

// Every file the run writes, as planned (the outputs and the .mtl beside each .obj that
// has one): two that name one file, after links, end the run as a usage error before
// anything is written.
void RefuseSharedNames(const ExportOptions& o, const Landscape& land, const MapPlan& plan) {
  std::vector<std::string> paths, whats;
  for (const Output& out : o.outputs) {
    paths.push_back(out.path);
    whats.push_back(DescribeOutput(out, plan));
    if (out.format == Format::Obj && HasMaterialLibrary(o, land)) {
      paths.push_back(MaterialLibraryPath(out.path));
      whats.push_back("the .mtl of '" + out.path + "'");
    }
  }
  size_t a = 0, b = 0;
  if (!FindSameFile(paths, a, b)) return;
  StopProgress();
  RefuseUsage("'" + paths[a] + "' (" + whats[a] + ") and '" + paths[b] + "' (" + whats[b] +
              ") name the same file");
}

// The engine preset's outputs and settings, and each height map's tiles and description
// as outputs of their own, from the grid as read: every file of the run, checked for two
// of one file. False with message; a side that does not divide into the tiles asked for
// is refused as a usage error.
bool PlanOutputs(ExportOptions& o, const Landscape& land, const std::string& input_name, MapPlan& plan,
                 std::string& message) {
  if (o.preset != EnginePreset::None) {
    o.preset_outputs = ChoosePresetOutputs(o.preset, land.grid_size, o.preset_name, o.maps);
    for (const std::string& path : o.preset_outputs) AddOutput(path, o);
  }
  for (const Output& out : o.outputs)
    if (const bool grid = (FormatRow(out.format).needs & SquareGrid) != 0; (grid || o.maps.size) && land.grid_size < 2) {
      message = input_name + ": the mesh is not a square grid of vertices (N x N, in rows), which " +
                (grid ? (IsHeightMap(out.format) ? LowerExtension(out.path) : FormatRow(out.format).name) : "--size") +
                " needs; the mesh formats (" + ExtensionsTakingAnyMesh() + ") take any mesh";
      return false;
    }
  std::vector<Output> outputs;
  for (const Output& out : o.outputs) {
    if (!IsHeightMap(out.format)) {
      outputs.push_back(out);
      continue;
    }
    const MapFormat format = FormatRow(out.format).map_format;
    const size_t first = plan.parts.size();
    if (!PlanMap(o.maps, land, out.path, format, plan, message)) {
      StopProgress();
      RefuseUsage(message);
    }
    for (size_t i = first; i < plan.parts.size(); ++i) {
      outputs.push_back({plan.parts[i].path, Format::MapPart, i});
      outputs.push_back({DescriptionPath(plan.parts[i].path), Format::MapDescription, i});
      for (const Sidecar& side : PlanSidecars(plan, i)) outputs.push_back({side.path, Format::MapSidecar, i, side.kind});
    }
  }
  o.outputs = std::move(outputs);
  RefuseSharedNames(o, land, plan);
  return true;
}

// The line that says what the engine preset chose, of land as written (input_side the
// side as read). False with message when standard output fails.
bool SayPresetChoice(const ExportOptions& o, const Landscape& land, uint32_t input_side, std::string& message) {
  if (o.preset == EnginePreset::None) return true;
  std::printf("landexport: %s\n",
              EscapeControlBytes(DescribePresetChoice(o.preset, land, input_side, o.maps, o.preset_outputs)).c_str());
  if (land.grid_size >= 2) std::printf("landexport: %s\n", DescribeLandSize(o.size, land).c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    message = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// What the surface outputs need made before any is written: the layers of the grid's faces
// (for the weight maps), the preview as the .glb's texture and the landscape placed for
// the mesh outputs. False with message.
bool PrepareSurface(const ExportOptions& o, const Landscape& land, const HeightGrid& grid, const std::string& input_name,
                    SurfaceWork& work, std::string& message) {
  auto wants = [&](Format f) {
    return std::any_of(o.outputs.begin(), o.outputs.end(), [f](const Output& out) { return out.format == f; });
  };
  if (o.surface.texture && land.grid_size < 2) {
    message = input_name + ": the mesh is not a square grid of vertices (N x N, in rows), which --texture needs";
    return false;
  }
  if (wants(Format::WeightMap) || wants(Format::SplatMap)) work.layers = FindFaceLayers(land, grid, MakeLandRule(land, grid));
  if (o.surface.texture && wants(Format::Glb) && !MakePreviewPng(land, grid, work.texture_png, message)) {
    message = input_name + ": the texture: " + message;
    return false;
  }
  if (PlacesMeshes(o.surface)) {
    PlaceLandscape(land, o.surface, work.placed);
    if (!std::isfinite(work.placed.zmin) || !std::isfinite(work.placed.zmax)) {
      message = input_name + ": --height-scale takes the heights beyond the float range";
      return false;
    }
  }
  return true;
}

// The input: a scene or an include file; in the browser page's build also the page's grid
// of a scene's numbers, read into the landscape that scene's text gives.
bool ReadInput(const std::string& path, Landscape& land, LandPlace& place, bool& is_map, std::string& message) {
#ifdef __EMSCRIPTEN__
  if (IsPageGrid(path)) return ReadPageGrid(path, land, message);
#endif
  return ReadLandInput(path, land, place, is_map, message);
}

// Whether the output (with the .mtl an .obj brings) is written in place.
bool WrittenInPlace(const ExportOptions& o, const Output& out, const Landscape& land) {
  return OutputGoesInPlace(out.path) || (out.format == Format::Obj && HasMaterialLibrary(o, land) &&
                                         OutputGoesInPlace(MaterialLibraryPath(out.path)));
}

// The faces grouped for the mesh formats, the first time one needs them.
void GroupOnce(const ExportOptions& o, ExportWork& work) {
  if (work.grouped) return;
  SetProgressStep("grouping the faces", 0);
  const bool copy = std::any_of(o.outputs.begin(), o.outputs.end(), [](const Output& other) {
    return (FormatRow(other.format).needs & CopiedCorners) != 0;
  });
  work.mesh = GroupFaces(*work.shape, o.simplify, copy);
  work.grouped = true;
}

// Whether the run keeps the erosion's maps: for --erosion-maps, and for --rivers, which
// draws the network from them.
bool WantsErosionMaps(const ExportOptions& o) { return !o.erode.maps_prefix.empty() || !o.erode.rivers_path.empty(); }

// Opens and writes one output (all of it sent and closed, not yet named). False with why set.
bool WriteOneOutput(const ExportOptions& o, const Output& out, ExportWork& work, OutputSet& files,
                    std::string& why) {
  OutputFile* opened = AddOutputFile(files, out.path, why);
  if (opened == nullptr) return false;
  OutputFile& file = *opened;
  if (FormatRow(out.format).needs & GroupedFaces) GroupOnce(o, work);
  SetProgressStep("writing " + out.path, 0);
  why.clear();
  if (!FormatRow(out.format).write({o, work, files}, out, file, why)) {
    if (why.empty()) why = file.error.empty() ? out.path + ": cannot be written" : file.error;
    return false;
  }
  if (CloseOutput(file)) return true;
  why = file.error.empty() ? out.path + ": cannot be written" : file.error;
  return false;
}

// The STL's base is the one coordinate not read from the input: it must be a float too.
// False with why set when it is not.
bool CheckStlBase(const ExportOptions& o, const Landscape& shape, double base, std::string& why) {
  const double base_z = double(shape.zmin) - base;
  for (const Output& out : o.outputs)
    if (out.format == Format::Stl && !(base_z >= -std::numeric_limits<float>::max())) {
      char where[160];
      std::snprintf(where, sizeof where, "%.7g (the lowest point %.9g less the base %.7g)", base_z,
                    double(shape.zmin), base);
      why = out.path + ": the base would lie at " + where +
            ", beyond the float range of STL; a thinner --base keeps it within";
      return false;
    }
  return true;
}

// --size resampled the eroded grid: the erosion's maps follow it the same way, and stay
// zero on the sea (the points at the lowest height).
// The lakes and rivers follow the same way: each where its resampled mask is at least a
// half, the lakes first.
void ResampleWater(Landscape& land, const std::vector<uint8_t>& water, const std::vector<Landscape::Lake>& lakes) {
  land.lakes = lakes;
  if (water.empty() || water.size() == size_t{land.grid_size} * land.grid_size) {
    land.water = water;
    return;
  }
  const uint32_t from = static_cast<uint32_t>(std::lround(std::sqrt(double(water.size()))));
  land.water.assign(size_t{land.grid_size} * land.grid_size, DryPoint);
  for (const uint8_t kind : {RiverWater, LakeWater}) {
    std::vector<float> mask(water.size());
    for (size_t i = 0; i < water.size(); ++i) mask[i] = water[i] == kind ? 1.0f : 0.0f;
    const std::vector<float> resampled = ResampleHeights(mask.data(), from, land.grid_size);
    for (size_t i = 0; i < resampled.size(); ++i)
      if (resampled[i] >= 0.5f) land.water[i] = kind;
  }
}

void ResampleErosionMaps(const HeightGrid& grid, ErosionMaps& maps) {
  if (maps.flow.empty() || maps.flow.size() == grid.heights.size()) return;
  const uint32_t from = static_cast<uint32_t>(std::lround(std::sqrt(double(maps.flow.size()))));
  for (std::vector<float>* map : {&maps.flow, &maps.wear, &maps.deposit, &maps.lakes, &maps.drainage}) {
    if (map->empty()) continue;
    *map = ResampleHeights(map->data(), from, grid.cols);
    for (size_t i = 0; i < map->size(); ++i)
      if (grid.heights[i] <= grid.sea_height) (*map)[i] = 0;
  }
}

// --pad: the erosion's maps get the row and column the height maps get.
void PadErosionMaps(const ExportOptions& o, const HeightGrid& grid, ErosionMaps& maps) {
  if (!o.pad || maps.flow.empty()) return;
  for (std::vector<float>* map : {&maps.flow, &maps.wear, &maps.deposit, &maps.lakes, &maps.drainage})
    if (!map->empty()) *map = PadGridMap(grid, *map);
}

// The grid of the landscape as written, when an output other than a mesh (or the texture
// a mesh takes) wants it.
void MakeWorkGrid(const ExportOptions& o, ExportWork& work) {
  const bool wanted = o.surface.texture || std::any_of(o.outputs.begin(), o.outputs.end(), [](const Output& out) {
                        return FormatRow(out.format).kind != FormatKind::Mesh;
                      });
  if (wanted && work.land.grid_size >= 2) work.grid = MakeHeightGrid(work.land);
}

// Reads, erodes and plans: everything before the first output is opened. False with
// message.
bool PrepareExport(ExportOptions& o, ExportWork& work, std::string& message) {
  Landscape& land = work.land;
  // The page's build may hold this run's erosion already made (kept_erosion.h).
  const bool kept = o.erode.erode && TakeKeptErosion(land, WantsErosionMaps(o) ? &work.maps : nullptr);
  bool is_map = false;
  if (!kept && !ReadInput(o.input, land, work.plan.place, is_map, message)) return false;
  work.input_name = o.input == "-" ? "(standard input)" : o.input;
  if (!kept && !ApplyLandSize(o.size, land, message)) {
    message = work.input_name + ": " + message;
    return false;
  }
  if (std::string why; !ChooseLandPlace(o.place, o.size, is_map, work.plan.place, why) ||
                       !CheckKeepsNoData(work.plan.place, o.maps.size, land.grid_size, HasOutput(o, Format::Tif),
                                        work.input_name, why)) {
    StopProgress();
    RefuseUsage(why);
  }
  if (o.erode.erode && land.grid_size == 0) {
    message = work.input_name + ": the mesh is not a square grid of vertices (N x N, in rows), which "
              "--erode needs; the mesh formats (" + ExtensionsTakingAnyMesh() + ") take any mesh";
    return false;
  }
  // Every file is planned, and the plan checked, before the long work.
  const uint32_t input_side = land.grid_size;
  if (!PlanOutputs(o, land, work.input_name, work.plan, message)) return false;
  // Erosion works on the grid as read; --size then resamples the eroded heights.
  if (o.erode.erode && !kept) {
    o.erode.settings.threads = ThreadCount();
    if (CountRiverSubsteps(land, o.erode) > MaxDiffusionSubsteps) {
      message = work.input_name + ": the rivers' diffusion would take more than " +
                std::to_string(MaxDiffusionSubsteps) + " sub-steps a step on this grid; give more --erode-steps "
                "or less --erode-diffusion";
      return false;
    }
    ErodeLandscape(land, o.erode, WantsErosionMaps(o) ? &work.maps : nullptr);
  }
  const std::vector<uint8_t> water = land.water;
  const std::vector<Landscape::Lake> lakes = land.lakes;
  ResizeLandscape(o.maps, land);
  MakeWorkGrid(o, work);
  MakeMapPicture(o.maps, work.grid, work.plan);
  if (!SayPresetChoice(o, land, input_side, message)) return false;
  ResampleErosionMaps(work.grid, work.maps);
  ResampleWater(land, water, lakes);
  PadErosionMaps(o, work.grid, work.maps);
  if (!PrepareSurface(o, land, work.grid, work.input_name, work.surface, message)) return false;
  if (work.surface.placed.vertex_count) work.shape = &work.surface.placed;  // the meshes' landscape
  const Landscape& shape = *work.shape;
  work.base = o.base > 0 ? o.base
              : shape.zmax > shape.zmin ? 0.05 * (double(shape.zmax) - double(shape.zmin))
                                        : 1.0;
  return CheckStlBase(o, shape, work.base, message);
}

int RunExport(ExportOptions& o) {
  ExportWork work;
  std::string message;
  if (!PrepareExport(o, work, message)) return Fail(message);
  // The outputs that replace a file are written first, those written in place (devices,
  // pipes, hard-linked files) only once every replaced one is complete: a failure before
  // then leaves every name as it was.
  std::vector<const Output*> order;
  for (const Output& out : o.outputs) order.push_back(&out);
  std::stable_partition(order.begin(), order.end(),
                        [&](const Output* out) { return !WrittenInPlace(o, *out, work.land); });
  OutputSet files;
  for (const Output* out : order)
    if (!WriteOneOutput(o, *out, work, files, message)) return Fail(message);
  // Every output is complete and sent: only then do they take their names.
  if (!CommitOutputs(files, message)) return Fail(message);
  StopProgress();
  return 0;
}

// LANDEXPORT_THREADS, when it is a whole number from 1 to 256, sets the threads of every
// step; any other value that is set and not empty is ignored with a warning.
void ReadThreadSetting() {
  const ThreadCountSetting set = ReadThreadCountSetting("landexport", "LANDEXPORT_THREADS", 256);
  if (!set.warning.empty()) std::fputs(set.warning.c_str(), stderr);
  if (set.count > 0) SetThreadCount(set.count);
}

}  // namespace

int main(int argc, char** argv) {
  ExportOptions options = ReadOptions(argc, argv);
  ReadThreadSetting();
  PrepareOutputSignals();
  SetOutputSignalHook(EraseProgressLineFromSignal);
  StartProgress("landexport");
  try {
    return RunExport(options);
  } catch (const std::bad_alloc&) {
    // The outputs' temporaries are gone by now (RunExport abandons them on the way out).
    return Fail((options.input == "-" ? "(standard input)" : options.input) + ": not enough memory");
  } catch (const std::length_error&) {
    return Fail((options.input == "-" ? "(standard input)" : options.input) + ": not enough memory");
  }
}
