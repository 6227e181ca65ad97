// Making and powering on the emulated PC, the host-side calls that are not a device's, and
// the port dispatcher.
#include <cstring>

#include "pc_devices.h"

namespace {

// What the other vectors hold: an interrupt routine that returns at once.
void IgnoreInterrupt(Pc&) {}

}  // namespace

// The routine vector 9 holds from power on: it reads the scan code, acknowledges it at
// port B, counts it and ends the interrupt, through the ports as any guest routine does.
void SystemKeyboardRoutine(Pc& pc) {
  InPortByte(pc, 0x60);
  uint8_t port_b = InPortByte(pc, 0x61);
  OutPortByte(pc, 0x61, port_b | 0x80);
  OutPortByte(pc, 0x61, port_b & 0x7F);
  ++pc.system_key_codes;
  OutPortByte(pc, 0x20, 0x20);
}

void PcDeleter::operator()(Pc* pc) const { delete pc; }

PcPointer PcCreate() { return PcPointer(new Pc{}); }

void PcPowerOn(Pc& pc) {
  std::memset(&pc.vga, 0, sizeof pc.vga);
  std::memset(&pc.keyboard, 0, sizeof pc.keyboard);
  LoadVideoModeRegisters(pc.vga, 0x03);
  for (auto& vector : pc.vectors) vector = IgnoreInterrupt;
  pc.vectors[9] = SystemKeyboardRoutine;
  pc.interrupts_enabled = true;
  pc.in_interrupt = false;
  pc.keyboard_in_service = false;
  pc.system_key_codes = 0;
  pc.power_on = std::chrono::steady_clock::now();
  pc.on_page_shown = nullptr;
  pc.user = nullptr;
}

void OutPortByte(Pc& pc, uint16_t port, uint8_t value) {
  if (WriteVgaPort(pc, port, value)) return;
  WriteKeyboardPort(pc, port, value);  // any other port takes nothing
}

void OutPortWord(Pc& pc, uint16_t port, uint16_t value) {
  OutPortByte(pc, port, uint8_t(value & 0xFF));
  OutPortByte(pc, uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t InPortByte(Pc& pc, uint16_t port) {
  uint8_t value = 0xFF;  // an unused port reads as all ones
  if (!ReadVgaPort(pc, port, value)) ReadKeyboardPort(pc, port, value);
  return value;
}

uint16_t InPortWord(Pc& pc, uint16_t port) {
  uint8_t low = InPortByte(pc, port);
  uint8_t high = InPortByte(pc, uint16_t(port + 1));
  return uint16_t(high << 8 | low);
}

void PcSetPageShownHook(Pc& pc, void (*hook)(Pc& pc, void* user), void* user) {
  pc.on_page_shown = hook;
  pc.user = user;
}

bool PcGuestKeyboardInstalled(const Pc& pc) { return pc.vectors[9] != SystemKeyboardRoutine; }

std::chrono::steady_clock::time_point PcRetraceClockStart(const Pc& pc) { return pc.power_on; }
