// A landscape file (a landgen scene or a height-map include file) turned into the 256 x 256
// bytes of a map, without any image library: the part of the viewer's map reading
// (map_image.h) that the browser page's worker shares.
//
// A scene (scene_reader.h) makes the map of the 16-bit values its PNG height map holds
// (HeightValue, height_picture.h: north up, the scene's largest Y in row 0) by the rule of
// map_resample.h, so a scene flies as the PNG exported from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "landscape.h"
#include "map_include.h"
#include "map_resample.h"

// The map of a landscape read from a scene or an include file, as described above. False
// with the fault (line 0) when its mesh is not a square grid; map is then untouched.
// Throws std::bad_alloc.
bool MakeLandscapeMap(const Landscape& land, uint8_t map[MapIncludeValues], MapIncludeFault& fault);

// Reads the file at path, whose first bytes are `start` (up to 64 KiB of them), as the first
// line that is not blank tells: a landgen scene ("Ambient light color:" or "Named object:")
// or an include file (";" or ".fardata"); anything else is refused with the kinds of map the
// viewer takes. False with the fault (of a line, or line 0), a scene too big for the memory
// refused as that; map is then untouched.
bool ReadLandscapeMapFile(const std::string& path, std::string_view start, uint8_t map[MapIncludeValues],
                          MapIncludeFault& fault);
