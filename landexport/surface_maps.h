// landexport's maps for painting and lighting a landscape and its placement: the settings
// of their options (--weights, --splat, --normals, --normals-directx, --normals-16,
// --texture, --center, --height-scale; read by option_table.h), the weight maps of the
// four layers (8-bit grey each, or the four in one RGBA picture: red snow, green water,
// blue rock, alpha grass), the normal map (8-bit or 16-bit RGB, green up or, for DirectX,
// down) and the landscape moved and scaled for the mesh outputs.
//
// Every map is a picture of the grid like the height maps: one pixel per point, north up,
// the --pad row and column repeating the last ones (height_picture.h decides the rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "height_grid.h"
#include "landscape.h"
#include "output_file.h"

struct SurfaceOptions {
  std::string weights;  // --weights: a pattern with {layer}, empty for none
  std::string splat;    // --splat: empty for none
  std::string normals;  // --normals: empty for none
  bool directx = false;      // --normals-directx: green down
  bool normals_16 = false;   // --normals-16: 16 bits a channel
  bool texture = false;      // --texture
  bool center = false;       // --center
  double height_scale = 1;   // --height-scale
};

// The layers' names in the weight maps' file names, in their order: snow, water, rock, grass.
extern const char* const LayerNames[4];

// The four weight maps' names: the pattern with {layer} replaced by each layer's name.
std::vector<std::string> WeightMapPaths(const std::string& pattern);

// The picture an .obj's .mtl names with --texture: NAME.obj gives NAME_texture.png.
std::string ObjTexturePath(const std::string& obj);

// Writes the weight map of one layer (an index into LayerNames) from the layers of the
// grid's faces (FindFaceLayers). False with out.error set.
bool WriteWeightMap(const HeightGrid& grid, const std::vector<uint8_t>& face_layers, int layer, bool pad,
                    OutputFile& out);

// Writes the four weights as one RGBA picture: red snow, green water, blue rock, alpha
// grass. False with out.error set.
bool WriteSplatMap(const HeightGrid& grid, const std::vector<uint8_t>& face_layers, bool pad, OutputFile& out);

// Writes the normal map: each channel (n + 1) / 2 of 255 (or 65535) rounded, red east,
// green the picture's up (north; south with directx), blue up from the ground. False with
// out.error set.
bool WriteNormalMap(const HeightGrid& grid, const SurfaceOptions& options, bool pad, OutputFile& out);

// Whether the meshes carry texture coordinates: with a texture or a map to lay on them
// (--texture, --weights, --splat, --normals).
bool WantsTextureCoordinates(const SurfaceOptions& options);

// Whether the options move or scale the meshes.
bool PlacesMeshes(const SurfaceOptions& options);

// A copy of land for the mesh outputs, moved and scaled: with center, the middle of its
// X and Y bounds at 0 and its lowest point (the sea, where there is one) at height 0; every
// height (above that point) times height_scale. Throws std::bad_alloc.
void PlaceLandscape(const Landscape& land, const SurfaceOptions& options, Landscape& placed);
