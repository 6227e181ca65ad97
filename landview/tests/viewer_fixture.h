// Helpers of the viewer tests: a powered-on PC and the viewer's static data put back to its
// load values, so each test starts as a fresh run of the program does. The tests look at
// what the viewer left in the hardware, so they see the PC's inside (pc_devices.h).
#pragma once

#include <cstdint>
#include <functional>

#include "display.h"
#include "key_state.h"
#include "landview.h"
#include "pc_devices.h"
#include "pc_scan_codes.h"

inline PcPointer FreshPc() {
  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  return pc;
}

// Pixel (row, column) of the page at offset page, read from the planes.
inline uint8_t PagePixel(const Pc& pc, uint16_t page, int row, int column) {
  return pc.vga.planes[column % 4][uint16_t(page + row * 80 + column / 4)];
}

// Runs LandviewMain on pc. at_pass(pc, j) is called at the page flip of pass j (j = 1, 2, ...),
// once the viewer's keyboard routine is installed; scan codes it feeds reach the viewer
// before pass j reads the keys. Gives the number of passes that flipped a page.
inline int RunLandview(Pc& pc, const std::function<void(Pc&, int)>& at_pass) {
  struct Run {
    const std::function<void(Pc&, int)>* at_pass;
    int passes = 0;
  } run{&at_pass};
  PcSetPageShownHook(pc, [](Pc& p, void* user) {
    Run& r = *static_cast<Run*>(user);
    if (!PcGuestKeyboardInstalled(p)) return;  // SetModeX, before the loop
    ++r.passes;
    (*r.at_pass)(p, r.passes);
  }, &run);
  LandviewMain(pc);
  PcSetPageShownHook(pc, nullptr, nullptr);
  return run.passes;
}

inline void TapEscape(Pc& pc) { PcTapKey(pc, ScanEscape); }
