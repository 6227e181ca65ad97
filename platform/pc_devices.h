// The devices of the emulated PC as the port dispatcher in pc.cpp sees them.
#pragma once

#include <cstdint>

#include "pc.h"

// VGA ports 0x3C0 to 0x3DA. Each returns false for a port that is not the card's.
bool WriteVgaPort(Pc& pc, uint16_t port, uint8_t value);
bool ReadVgaPort(Pc& pc, uint16_t port, uint8_t& value);

// Keyboard controller (0x60, 0x61) and interrupt controller (0x20, 0x21) ports.
bool WriteKeyboardPort(Pc& pc, uint16_t port, uint8_t value);
bool ReadKeyboardPort(Pc& pc, uint16_t port, uint8_t& value);

// Loads the register values that the BIOS mode set leaves for mode 0x13 or 0x03.
void LoadVideoModeRegisters(VgaDevice& vga, uint8_t mode);

// The routine interrupt 9 holds at power on: it takes the scan code, acknowledges it and
// sends the end of interrupt, and counts it in system_key_codes.
void SystemKeyboardRoutine(Pc& pc);

// Delivers queued scan codes through vector 9 while interrupts are enabled, no routine is
// running and the previous interrupt has been ended.
void DeliverPendingScanCodes(Pc& pc);
