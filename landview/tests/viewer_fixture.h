// Helpers of the viewer tests: a powered-on PC and the viewer's static data put back to its
// load values, so each test starts as a fresh run of the program does.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "display.h"
#include "keyboard.h"
#include "landview.h"
#include "pc.h"

inline std::unique_ptr<Pc> FreshPc() {
  auto pc = std::make_unique<Pc>();
  ResetPc(*pc);
  display_page = 0;
  draw_page = 16000;
  std::memset(KeyStateTable, 0, sizeof KeyStateTable);
  std::memset(PaletteBuffer, 0, sizeof PaletteBuffer);
  return pc;
}

// Pixel (row, column) of the page at offset page, read from the planes.
inline uint8_t PagePixel(const Pc& pc, uint16_t page, int row, int column) {
  return pc.vga.planes[column % 4][uint16_t(page + row * 80 + column / 4)];
}

#include <functional>

// Runs LandviewMain on pc. at_pass(pc, j) is called at the page flip of pass j (j = 1, 2, ...),
// once the viewer's keyboard routine is installed; scan codes it feeds reach the viewer
// before pass j reads the keys. Gives the number of passes that flipped a page.
inline int RunLandview(Pc& pc, const std::function<void(Pc&, int)>& at_pass) {
  struct Run {
    const std::function<void(Pc&, int)>* at_pass;
    int passes = 0;
  } run{&at_pass};
  pc.user = &run;
  pc.on_page_shown = [](Pc& p, void* user) {
    Run& r = *static_cast<Run*>(user);
    if (p.vectors[9] != KeyboardInterrupt) return;  // SetModeX, before the loop
    ++r.passes;
    (*r.at_pass)(p, r.passes);
  };
  LandviewMain(pc);
  pc.on_page_shown = nullptr;
  return run.passes;
}

inline void TapEscape(Pc& pc) {
  PressScanCode(pc, 0x01);
  PressScanCode(pc, 0x81);
}
