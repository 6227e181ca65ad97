// The viewer's main routine: start-up, the flying loop, and the way back to text mode.
#include "landview.h"

#include <cstdio>
#include <cstring>

#include "display.h"
#include "key_state.h"
#include "observer.h"
#include "pc_guest.h"
#include "pc_scan_codes.h"
#include "renderer.h"

ObserverState Observer;

namespace {

bool IsDown(uint8_t code) { return KeyStateTable[code].down != 0; }

}  // namespace

void ResetLandviewState() {
  ResetKeyState();
  ResetDisplayState();
  std::memset(PolarTable, 0, sizeof PolarTable);
  Observer = {};
}

void LandviewMain(Pc& pc) {
  std::fputs("-=[    Initializing Land Mesh    ]=-\n", stdout);
  std::fflush(stdout);
  BuildPolarTable(PolarTable, 35, 35);
  CallBiosSetVideoMode(pc, 0x13);

  PaletteRamp(PaletteBuffer, 1, 64, 0, 63, 0, 0, 32, 0);
  PaletteRamp(PaletteBuffer, 64, 32, 0, 32, 0, 63, 63, 63);
  PaletteRamp(PaletteBuffer, 96, 159, 63, 63, 63, 63, 63, 63);
  PaletteBuffer[0] = 0;  // the background
  PaletteBuffer[1] = 0;
  PaletteBuffer[2] = 0;
  PaletteBuffer[3] = 3;  // the water
  PaletteBuffer[4] = 0;
  PaletteBuffer[5] = 46;

  SetModeX(pc);
  SetPalette(pc, PaletteBuffer);

  ObserverState& o = Observer;
  o.x = 0;
  o.y = 0;
  o.heading = 0;
  o.speed = 0;
  o.turn_rate = 0;
  o.water_level = 0;
  o.water_step = 2;

  SwapKeyboardVector(pc);

  for (;;) {
    if (KeyStateTable[ScanEscape].pressed) break;
    FlipPages(pc);
    CopyBackgroundPage(pc);
    DrawTerrain(pc, o.x, o.y, o.water_level, o.heading);

    if (IsDown(ScanUp)) {
      if (o.speed < 5) ++o.speed;
    } else {
      if (o.speed > 0) --o.speed;
    }
    if (IsDown(ScanDown)) {
      if (o.speed > -5) --o.speed;
    } else {
      if (o.speed < 0) ++o.speed;
    }

    if (IsDown(ScanRight)) {
      if (o.turn_rate > -10) --o.turn_rate;
    } else {
      if (o.turn_rate < 0) ++o.turn_rate;
    }
    if (IsDown(ScanLeft)) {
      if (o.turn_rate < 10) ++o.turn_rate;
    } else {
      if (o.turn_rate > 0) --o.turn_rate;
    }
    if (IsDown(ScanKeypad5)) o.turn_rate = 0;

    if (IsDown(ScanSpace)) o.water_level = int16_t(o.water_level + o.water_step);
    if (o.water_level < 0) {
      o.water_step = 2;
      o.water_level = 0;
    }
    if (o.water_level > 160) o.water_step = -2;

    o.heading = int16_t(o.heading + o.turn_rate);
    while (o.heading < 0) o.heading = int16_t(o.heading + 360);
    while (o.heading >= 360) o.heading = int16_t(o.heading - 360);

    o.x = int16_t(o.x - int16_t(SinByte(o.heading) * o.speed) / 128);
    o.y = int16_t(o.y - int16_t(CosByte(o.heading) * o.speed) / 128);

    if (o.x > 206) o.x = 206;
    if (o.y > 206) o.y = 206;
    if (o.y < 0) o.y = 0;
    if (o.x < 0) o.x = 0;
  }

  SwapKeyboardVector(pc);
  CallBiosSetVideoMode(pc, 0x03);
}
