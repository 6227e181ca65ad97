// A landscape's real size and its place on the earth, from the command line:
//
//   --extent WIDTH        the width, west to east, in metres: a height map's grid spans it, a
//                         scene's X and Y are scaled by the same factor (about the origin)
//   --relief LOW,HIGH     the heights, in metres, of the lowest and highest point: every
//                         height is moved linearly into that range
//   --crs EPSG:CODE       the projected coordinate system (in metres) of the GeoTIFF outputs
//   --origin E,N          the easting and northing there of the north-west corner of the map
//
// Without them a height map's size comes from the description landexport writes beside it
// (NAME.json), else from a PNG's HeightRange text, else from the defaults below, and a
// scene keeps its own box. The outputs (meshes, height maps, descriptions, the presets'
// scales) all take the landscape as sized here.
#pragma once

#include <cstdint>
#include <string>

#include "landscape.h"

struct SizeOptions {
  bool has_extent = false;
  double extent = 0;  // metres, west to east
  bool has_relief = false;
  double low = 0, high = 0;  // metres
};

// Where the outputs that carry a place (GeoTIFF) put the landscape on the earth; read by
// every output that takes a coordinate system.
struct EarthPlaceOptions {
  uint32_t epsg = 0;  // 0: none given
  bool has_origin = false;
  double easting = 0, northing = 0;  // of the map's north-west corner, in the CRS's metres
};

// A height map without description or HeightRange text: one metre from point to point, and
// each value's height its share of the largest value times 255 metres (as an include file's
// bytes are their heights).
constexpr double DefaultMapStep = 1;
constexpr double DefaultMapRelief = 255;

// The limits of the options: beyond them the floats of the mesh lose the grid.
constexpr double MaxExtent = 1e7;  // 10,000 km
constexpr double MaxRelief = 1e6;  // 1,000 km either way

// Scales a landscape's X and Y to --extent and its heights to --relief (nothing without
// them). False with why when a coordinate would leave the float range.
bool ApplyLandSize(const SizeOptions& size, Landscape& land, std::string& why);

// The size used, as the presets say it: "size 200 x 200 m, heights 0 to 31.5 m (the
// scene's box: --extent WIDTH and --relief LOW,HIGH set a real one)". land must be a grid.
std::string DescribeLandSize(const SizeOptions& size, const Landscape& land);
