// The terrain point renderer: the Height map, the sine tables, the Polar table and the
// drawing of the 46 x 46 cells around the observer.
#pragma once

#include <cstdint>

#include "height_map.h"

struct Pc;

// One cell of the view window seen from the window's centre cell.
struct PolarEntry {
  int16_t distance;  // in 1/35 cell (with the scale 35): 0 to 1138
  int16_t angle;     // bearing in whole degrees, 0 north, 90 east, 180 south, 270 west
};

constexpr int ViewWindowSize = 46;
constexpr int PolarEntryCount = ViewWindowSize * ViewWindowSize;

// Filled at start-up, window row by window row, each from west to east.
extern PolarEntry PolarTable[PolarEntryCount];

extern const int16_t SineTable[450];       // 32767 sin k, entry k + 90 the cosine
extern const int8_t ByteSineTable[360];    // 127 sin k
extern const int8_t ByteCosineTable[360];  // 127 cos k

// a and b scale the east-west and the north-south offsets; the viewer passes 35 and 35.
void BuildPolarTable(PolarEntry table[PolarEntryCount], int16_t a, int16_t b);

// Plots the cells of the window whose north-west corner is the Height map cell (row y,
// column x) into the page at draw_page, turned by heading and coloured by their height
// above water.
void DrawTerrain(Pc& pc, int16_t x, int16_t y, int16_t water, int16_t heading);

// The same over any 256 x 256 map (DrawTerrain passes the Height map).
void DrawTerrainOfMap(Pc& pc, const uint8_t map[HeightMapSize], int16_t x, int16_t y,
                      int16_t water, int16_t heading);

// The angle's low nine bits, less 360 while 360 or more, index the byte tables.
int8_t SinByte(int16_t angle);
int8_t CosByte(int16_t angle);
