// The host side of the emulated PC: what a program that runs a guest on it (a window, the
// recorder, a browser page) uses. A host makes a PC, powers it on, sets the page-shown
// hook, runs the guest's main routine, and from the hook shows the display and feeds the
// keyboard. It never looks inside the PC: everything it needs is a call here.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

struct Pc;

struct PcDeleter {
  void operator()(Pc* pc) const;
};
using PcPointer = std::unique_ptr<Pc, PcDeleter>;

// A new PC, switched off (call PcPowerOn before anything else). It holds 256 KiB of video
// memory, so it lives on the heap.
PcPointer PcCreate();

// Power on: registers as the BIOS leaves them in text mode 0x03, video memory zero,
// interrupt 9 holding the system's own keyboard routine, interrupts enabled, no hook, the
// retrace clock starting now.
void PcPowerOn(Pc& pc);

// The page-shown hook: called each time the CRT start address low byte is written, that is
// each time the guest puts a new page on show (a mode set of its own and every page flip).
// The host may present the frame, pace, and feed scan codes from it; codes fed there reach
// the guest as soon as it enables interrupts again. A null hook calls nothing.
void PcSetPageShownHook(Pc& pc, void (*hook)(Pc& pc, void* user), void* user);

// One byte of the keyboard's set-1 stream (make, break, 0xE0 prefix; pc_scan_codes.h). It
// is put at port 0x60 and whatever routine vector 9 holds is called, at once when
// interrupts are enabled, otherwise as soon as they are.
void PcFeedScanCode(Pc& pc, uint8_t code);

// A tap of a one-byte key (Escape, say): its make code, then its break code.
void PcTapKey(Pc& pc, uint8_t make);

// True while vector 9 holds a routine of the guest's own instead of the system's keyboard
// routine: the guest has taken over the keyboard (its main loop runs).
bool PcGuestKeyboardInstalled(const Pc& pc);

// True in the graphics mode 0x13 (and the unchained mode made from it), false in text mode,
// where a host shows black.
bool PcInGraphicsMode(const Pc& pc);

// What the display shows: the 320 x 200 page at the CRT start address (80 bytes a row,
// pixel (row, column) in plane column mod 4) as palette indexes, row by row from the top.
void PcReadShownFrame(const Pc& pc, uint8_t indexes[64000]);

// The DAC's 256 entries of red, green, blue, 6 bits each (what the display uses of them).
void PcReadShownPalette(const Pc& pc, uint8_t rgb6[768]);

// The shown frame through the DAC: 64,000 pixels of 8-bit red, green, blue, row by row.
void PcReadShownRgb(const Pc& pc, uint8_t rgb[64000 * 3]);

// A DAC component (its low 6 bits) spread over 8 bits, so that 63 gives 255: v * 4 + v / 16.
// For hosts that scale the frame through a colour table of their own.
uint8_t PcSpreadDacComponent(uint8_t component);

// The CRT start address currently latched: the offset of the page on show.
uint16_t PcShownStartAddress(const Pc& pc);

// When the PC was powered on: the 70 Hz retrace clock of the VGA counts from here.
std::chrono::steady_clock::time_point PcRetraceClockStart(const Pc& pc);
