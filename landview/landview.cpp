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
#include "steering.h"

ObserverState Observer;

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
  // Starts on entry 64, which the ramp above also filled, so the later call decides that entry.
  PaletteRamp(PaletteBuffer, 64, 32, 0, 32, 0, 63, 63, 63);
  PaletteRamp(PaletteBuffer, 96, 159, 63, 63, 63, 63, 63, 63);
  PaletteBuffer[0] = 0;  // the background
  PaletteBuffer[1] = 0;
  PaletteBuffer[2] = 0;
  // Set after the ramps because the first one also writes entry 1. DrawTerrain gives colour 1 to
  // cells at or below the water level.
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
    // pressed is never cleared, so an Escape tapped and released while a frame was being drawn
    // still ends the loop.
    if (KeyStateTable[ScanEscape].pressed) break;
    // Shows the frame drawn on the pass before; the first pass shows a page SetModeX cleared.
    FlipPages(pc);
    CopyBackgroundPage(pc);
    DrawTerrain(pc, o.x, o.y, o.water_level, o.heading);

    SteerObserver(KeyStateTable, o);
  }

  SwapKeyboardVector(pc);
  CallBiosSetVideoMode(pc, 0x03);
}
