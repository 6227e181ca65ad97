// The Height map: 256 x 256 heights, row by row, row 0 north, column 0 west. It is the
// VH_DATA array of the include file the viewer is built with, turned into constant data by
// the build (tools/build_height_map.cpp). The viewer flies over it unless a host hands it
// another map, read at run time, through UseHeightMap (landview.h).
#pragma once

#include <cstdint>

constexpr int HeightMapSize = 65536;

extern const uint8_t HeightMap[HeightMapSize];
