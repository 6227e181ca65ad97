// The records of one landexport run: the outputs asked for, the settings from the command
// line, and what the outputs share once the input is read (the landscape, its faces grouped
// for the meshes, the height maps' plan, the erosion's and the surface's maps). Planning
// (main.cpp) fills them; the writers of the table of formats (output_formats.h) read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_presets.h"
#include "erode_landscape.h"
#include "land_size.h"
#include "height_grid.h"
#include "landscape.h"
#include "map_outputs.h"
#include "map_sidecars.h"
#include "mesh_outputs.h"
#include "surface_maps.h"

// Every kind of file a run writes: those chosen by an OUTPUT's extension, those an option
// names, and those a height map is planned into (its parts, descriptions and sidecars).
// The table of formats (output_formats.cpp) says what each is; nothing depends on this order.
enum class Format { Glb, Obj, Ply, Stl, Png, R16, Exr, Tif, Preview, MapPart, MapDescription, MapSidecar, FlowMap,
                    WearMap, DepositMap, LakeMap, DrainageMap, RiverNetwork, WeightMap, SplatMap, NormalMap,
                    ObjTexture };

struct Output {
  std::string path;
  Format format;
  size_t part = 0;  // MapPart, MapDescription, MapSidecar: the part of the map plan; WeightMap: the layer
  SidecarKind sidecar = SidecarKind::WorldFile;  // MapSidecar: which
};

// The run's settings, from the command line.
struct ExportOptions {
  std::string input;
  std::vector<Output> outputs;
  std::vector<std::string> given;  // every option on the command line, as named there
  bool pad = false;
  double simplify = 0;  // 0: every triangle
  double base = -1;     // below 0: 5 % of the height range
  MapOptions maps;      // --size, --tiles, --pad
  EnginePreset preset = EnginePreset::None;
  std::string preset_name;  // --for's NAME
  std::vector<std::string> preset_outputs;  // the files it chose, once planned
  ErodeOptions erode;
  SurfaceOptions surface;  // weights, normals, texture, placement
  SizeOptions size;          // --extent, --relief
  EarthPlaceOptions place;   // --crs, --origin
};

// What the surface outputs need made before any is written: the layers of the grid's faces
// (for the weight maps), the preview as the .glb's texture and the landscape placed for
// the mesh outputs.
struct SurfaceWork {
  std::vector<uint8_t> layers;
  std::string texture_png;
  Landscape placed;  // empty (no vertices) when the meshes keep the scene's numbers
};

// What the outputs of a run share: the landscape as read (and eroded, resampled), the
// landscape the meshes take (placed, or the same), its faces grouped once for the mesh
// formats, the STL's base, the plan of the height maps, the erosion's and the surface's
// maps.
struct ExportWork {
  Landscape land;
  HeightGrid grid;  // land's grid as written, for the outputs that take one
  const Landscape* shape = &land;
  std::string input_name;
  MeshGroups mesh;
  bool grouped = false;
  double base = 1;
  MapPlan plan;
  ErosionMaps maps;
  SurfaceWork surface;
};
