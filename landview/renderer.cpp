// The terrain point renderer.
#include "renderer.h"

#include <cmath>

#include "display.h"
#include "landview.h"
#include "pc_guest.h"

PolarEntry PolarTable[PolarEntryCount];

// Measures from the cell at row 23, column 23, with angles clockwise from north. With a and b at
// 35, the cell one step east gets distance 35 and angle 90.
void BuildPolarTable(PolarEntry table[PolarEntryCount], int16_t a, int16_t b) {
  const double pi = 3.1415926;
  for (int r = 0; r < ViewWindowSize; ++r) {
    for (int k = 0; k < ViewWindowSize; ++k) {
      int32_t n = 23 - r;  // north offset
      int32_t j = k - 23;  // east offset
      int32_t sum = a * a * j * j + b * b * n * n;
      PolarEntry& entry = table[r * ViewWindowSize + k];
      entry.distance = int16_t(std::sqrt(double(sum)));
      int angle;
      if (n == 0) {
        angle = j < 0 ? 270 : j > 0 ? 90 : 0;
      } else {
        // atan gives only -90 to 90, so cells south of the centre are turned by 180: one step
        // south and one east gives -45, then 135.
        double ratio = double(a * j) / double(b * n);
        int g = int(std::atan(ratio) * 180 / pi);
        angle = n > 0 ? g : g + 180;
      }
      if (angle < 0) angle += 360;
      entry.angle = int16_t(angle);
    }
  }
}

void DrawTerrainOfMap(Pc& pc, const uint8_t map[HeightMapSize], int16_t x, int16_t y,
                      int16_t water, int16_t heading) {
  const PolarEntry* entry = PolarTable;
  for (int r = 0; r < ViewWindowSize; ++r) {
    for (int k = 0; k < ViewWindowSize; ++k, ++entry) {
      // 16-bit cell index: a window off the map wraps within it instead of reading past it.
      uint16_t cell = uint16_t((y + r) * 256 + (x + k));
      int16_t h = map[cell];
      int16_t e = h < water ? water : h;
      // Serves as both the height on screen and the colour: at water 40, height 100 gives 61 and
      // height 30 gives 1.
      int16_t s = int16_t(e - water + 1);

      int t = entry->angle + heading;
      while (t >= 360) t -= 360;
      while (t < 0) t += 360;

      int16_t u = int16_t((int32_t(SineTable[t]) * entry->distance) >> 16);
      // The cosine is read as the sine 90 degrees on, so SineTable needs entries up to 449.
      int16_t v = int16_t((int32_t(SineTable[t + 90]) * entry->distance) >> 16);

      int16_t depth = int16_t(v + 1000);
      // Also keeps zero and negative depths out of the divisions below.
      if (depth <= 20) continue;
      // At depth 1000, an s of 1 lands on row 149 and an s of 200 on row 100.
      int32_t row = 100 - (int32_t(s - 200) * 250) / depth;
      if (row < 0 || row >= 200) continue;
      int32_t column = 160 + (int32_t(u) * 250) / depth;
      if (column < 0 || column >= 320) continue;

      // Selects the pixel's plane before the write: column 161 gives mask 2 and byte 40 of the
      // row.
      OutPortWord(pc, 0x3C4, uint16_t(0x02 | (1 << (column % 4)) << 8));
      WriteVideoByte(pc, uint16_t(draw_page + row * 80 + column / 4), uint8_t(s & 0xFF));
    }
  }
}

namespace {
const uint8_t* MapInUse = nullptr;  // a host's map; null: the built-in HeightMap
}  // namespace

void UseHeightMap(const uint8_t* map) { MapInUse = map; }

const uint8_t* BuiltInHeightMap() { return HeightMap; }

void DrawTerrain(Pc& pc, int16_t x, int16_t y, int16_t water, int16_t heading) {
  DrawTerrainOfMap(pc, MapInUse ? MapInUse : HeightMap, x, y, water, heading);
}

namespace {

int ReduceByteAngle(int16_t angle) {
  // The mask leaves 0 to 511, so at most one subtraction follows: 400 gives 40.
  int a = uint16_t(angle) & 0x1FF;
  while (a >= 360) a -= 360;
  return a;
}

}  // namespace

int8_t SinByte(int16_t angle) { return ByteSineTable[ReduceByteAngle(angle)]; }

int8_t CosByte(int16_t angle) { return ByteCosineTable[ReduceByteAngle(angle)]; }
