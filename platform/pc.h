// The PC the viewer runs on, emulated: a VGA card (planes, latches, registers, DAC), the
// keyboard controller with its interrupt vector, the BIOS video mode set and the two DOS
// vector calls. The viewer talks to it only through port reads and writes, the video
// window, the BIOS/DOS calls and interrupt enable/disable, as it would to real hardware.
// Front ends (the SDL window, the recorder) feed it scan codes and show what its display
// shows.
#pragma once

#include <chrono>
#include <cstdint>

struct Pc;

// An interrupt service routine: what an interrupt vector holds.
using InterruptRoutine = void (*)(Pc& pc);

struct VgaDevice {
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

struct KeyboardController {
  uint8_t data;     // port 0x60: the last scan code
  uint8_t port_b;   // port 0x61: system control port B
  uint8_t pending[256];  // scan codes waiting for interrupts to be enabled
  int pending_head;
  int pending_count;
};

struct Pc {
  VgaDevice vga;
  KeyboardController keyboard;
  InterruptRoutine vectors[256];
  bool interrupts_enabled;
  bool in_interrupt;
  bool keyboard_in_service;      // interrupt 9 taken and no end-of-interrupt (0x20 to port 0x20) yet
  uint32_t system_key_codes;     // scan codes taken by the system's own keyboard routine
  std::chrono::steady_clock::time_point power_on;  // the 70 Hz retrace clock counts from here

  // Front-end hook: called each time the CRT start address low byte is written, that is
  // each time a new page is put on show (SetModeX and every page flip). The front end may
  // present the frame, pace, and feed scan codes (PressScanCode) from here.
  void (*on_page_shown)(Pc& pc, void* user);
  void* user;
};

// Power on: registers as the BIOS leaves them in text mode 0x03, video memory zero,
// interrupt 9 holding the system's own keyboard routine, interrupts enabled.
void ResetPc(Pc& pc);

// Port I/O. A word write puts the low byte at port and the high byte at port + 1
// (as the sequencer's index/data pair takes it); a word read does the same in reverse.
void OutPortByte(Pc& pc, uint16_t port, uint8_t value);
void OutPortWord(Pc& pc, uint16_t port, uint16_t value);
uint8_t InPortByte(Pc& pc, uint16_t port);
uint16_t InPortWord(Pc& pc, uint16_t port);

// The video memory window at segment 0xA000.
uint8_t ReadVideoByte(Pc& pc, uint16_t offset);
void WriteVideoByte(Pc& pc, uint16_t offset, uint8_t value);
void WriteVideoWord(Pc& pc, uint16_t offset, uint16_t value);

// CLI / STI. Scan codes fed while interrupts are disabled are delivered on enabling.
void DisableInterrupts(Pc& pc);
void EnableInterrupts(Pc& pc);

// BIOS video service, interrupt 0x10 function 0x00: set video mode (0x13 or 0x03).
void CallBiosSetVideoMode(Pc& pc, uint8_t mode);

// DOS, interrupt 0x21: function 0x35 get vector, function 0x25 set vector.
InterruptRoutine CallDosGetVector(Pc& pc, uint8_t number);
void CallDosSetVector(Pc& pc, uint8_t number, InterruptRoutine routine);

// Front-end side of the keyboard: one byte of the set-1 stream (make, break, 0xE0 prefix).
// It is put at port 0x60 and whatever routine vector 9 holds is called, at once when
// interrupts are enabled, otherwise as soon as they are.
void PressScanCode(Pc& pc, uint8_t code);

// What the display shows: the 320 x 200 page at the CRT start address (80 bytes a row,
// pixel (row, column) in plane column mod 4) as palette indexes, row by row from the top;
// and the DAC's 256 entries of 6-bit red, green, blue.
void ReadShownFrame(const Pc& pc, uint8_t indexes[64000]);
void ReadShownPalette(const Pc& pc, uint8_t rgb6[768]);

// The CRT start address currently latched.
uint16_t ShownStartAddress(const Pc& pc);
