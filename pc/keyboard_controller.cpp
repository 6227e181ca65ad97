// The keyboard controller, the interrupt controller's keyboard line, the interrupt flag and
// the DOS vector calls.
//
// A scan code fed by the host waits in a queue until it can be delivered: interrupts
// enabled, no interrupt routine running, and the previous keyboard interrupt ended with an
// end-of-interrupt at port 0x20 (as the interrupt controller holds the line until then).
// Delivering puts the code at port 0x60 and calls vector 9 with interrupts disabled; on
// return interrupts are enabled again, as the return from an interrupt restores the flags.
// A full queue drops further codes, as a keyboard whose buffer has overrun.
#include "pc_devices.h"
#include "pc_scan_codes.h"

namespace {

constexpr int PendingCapacity = int(sizeof(PcKeyboardController::pending));

}  // namespace

bool WriteKeyboardPort(Pc& pc, uint16_t port, uint8_t value) {
  switch (port) {
    case 0x60: pc.keyboard.data = value; return true;
    case 0x61: pc.keyboard.port_b = value; return true;
    case 0x20:
      if (value == 0x20) pc.keyboard_in_service = false;  // non-specific end of interrupt
      return true;
    case 0x21: return true;  // interrupt mask: every line stays enabled
    default: return false;
  }
}

bool ReadKeyboardPort(Pc& pc, uint16_t port, uint8_t& value) {
  switch (port) {
    case 0x60: value = pc.keyboard.data; return true;
    case 0x61: value = pc.keyboard.port_b; return true;
    case 0x20: value = 0; return true;
    case 0x21: value = 0; return true;
    default: return false;
  }
}

void DeliverPendingScanCodes(Pc& pc) {
  PcKeyboardController& kb = pc.keyboard;
  while (kb.pending_count > 0 && pc.interrupts_enabled && !pc.in_interrupt &&
         !pc.keyboard_in_service) {
    uint8_t code = kb.pending[kb.pending_head];
    kb.pending_head = (kb.pending_head + 1) % PendingCapacity;
    --kb.pending_count;
    kb.data = code;
    InterruptRoutine routine = pc.vectors[9];
    if (!routine) continue;  // nothing to take it: the code is lost
    pc.keyboard_in_service = true;
    pc.in_interrupt = true;
    pc.interrupts_enabled = false;
    routine(pc);
    pc.in_interrupt = false;
    pc.interrupts_enabled = true;
  }
}

void PcFeedScanCode(Pc& pc, uint8_t code) {
  PcKeyboardController& kb = pc.keyboard;
  if (kb.pending_count == PendingCapacity) return;
  kb.pending[(kb.pending_head + kb.pending_count) % PendingCapacity] = code;
  ++kb.pending_count;
  DeliverPendingScanCodes(pc);
}

void DisableInterrupts(Pc& pc) { pc.interrupts_enabled = false; }

void EnableInterrupts(Pc& pc) {
  pc.interrupts_enabled = true;
  DeliverPendingScanCodes(pc);
}

InterruptRoutine CallDosGetVector(Pc& pc, uint8_t number) { return pc.vectors[number]; }

void CallDosSetVector(Pc& pc, uint8_t number, InterruptRoutine routine) {
  pc.vectors[number] = routine;
}

void PcTapKey(Pc& pc, uint8_t make) {
  PcFeedScanCode(pc, make);
  PcFeedScanCode(pc, uint8_t(make | ScanBreakBit));
}
