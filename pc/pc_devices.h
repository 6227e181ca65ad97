// Inside the emulated PC: its devices' state and the calls between them. Only the PC's own
// sources and the tests that check what a program left in the hardware include this; a
// guest uses pc_guest.h and a host pc_host.h.
#pragma once

#include <chrono>
#include <cstdint>

#include "pc_guest.h"
#include "pc_host.h"

struct PcVga {
  uint8_t planes[4][65536];
  uint8_t latches[4];
  uint8_t sequencer_index;
  uint8_t sequencer[8];
  uint8_t graphics_index;
  uint8_t graphics[9];
  uint8_t crtc_index;
  uint8_t crtc[25];
  bool attribute_expects_index;  // the 0x3C0 flip-flop
  uint8_t attribute_index;       // last index byte written, bit 5 (display on) included
  uint8_t attribute[21];
  uint8_t dac_write_index;
  uint8_t dac_component;         // 0 red, 1 green, 2 blue of the entry being written
  uint8_t dac[768];              // components as sent to 0x3C9; the display uses their low 6 bits
  uint8_t video_mode;            // 0x03 text, 0x13 graphics

  // Worked out from the registers above each time the sequencer or graphics controller is
  // written (or a mode is set), so that the video window's accesses need not decode them.
  // Write the registers through the ports, never directly, or these fall out of step.
  bool window_mapped;            // Graphics Miscellaneous selects 0xA000
  bool chain4;                   // Sequencer Memory Mode bit 3
  bool write_latches;            // write mode 1
  uint8_t write_planes;          // Map Mask's planes; none while the window is unmapped
  uint8_t read_plane;            // Read Map Select
};

struct PcKeyboardController {
  uint8_t data;     // port 0x60: the last scan code
  uint8_t port_b;   // port 0x61: system control port B
  uint8_t pending[256];  // scan codes waiting for interrupts to be enabled
  int pending_head;
  int pending_count;
};

struct Pc {
  PcVga vga;
  PcKeyboardController keyboard;
  InterruptRoutine vectors[256];
  bool interrupts_enabled;
  bool in_interrupt;
  bool keyboard_in_service;      // interrupt 9 taken and no end-of-interrupt (0x20 to port 0x20) yet
  uint32_t system_key_codes;     // scan codes taken by the system's own keyboard routine
  std::chrono::steady_clock::time_point power_on;  // the 70 Hz retrace clock counts from here

  // The host's page-shown hook (PcSetPageShownHook).
  void (*on_page_shown)(Pc& pc, void* user);
  void* user;
};

// VGA ports 0x3C0 to 0x3DA. Each returns false for a port that is not the card's.
bool WriteVgaPort(Pc& pc, uint16_t port, uint8_t value);
bool ReadVgaPort(Pc& pc, uint16_t port, uint8_t& value);

// Keyboard controller (0x60, 0x61) and interrupt controller (0x20, 0x21) ports.
bool WriteKeyboardPort(Pc& pc, uint16_t port, uint8_t value);
bool ReadKeyboardPort(Pc& pc, uint16_t port, uint8_t& value);

// Loads the register values that the BIOS mode set leaves for mode 0x13 or 0x03.
void LoadVideoModeRegisters(PcVga& vga, uint8_t mode);

// The routine interrupt 9 holds at power on (pc.cpp, beside PcPowerOn, which installs it):
// it takes the scan code, acknowledges it and sends the end of interrupt, and counts it in
// system_key_codes.
void SystemKeyboardRoutine(Pc& pc);

// Delivers queued scan codes through vector 9 while interrupts are enabled, no routine is
// running and the previous interrupt has been ended.
void DeliverPendingScanCodes(Pc& pc);
