// The viewer's keyboard interrupt routine.
#include "key_state.h"

#include <cstring>

#include "pc_guest.h"
#include "pc_scan_codes.h"

KeyState KeyStateTable[128];

namespace {

InterruptRoutine saved_handler = KeyboardInterrupt;

}  // namespace

void ResetKeyState() {
  std::memset(KeyStateTable, 0, sizeof KeyStateTable);
  saved_handler = KeyboardInterrupt;
}

void SwapKeyboardVector(Pc& pc) {
  InterruptRoutine current = CallDosGetVector(pc, 9);
  CallDosSetVector(pc, 9, saved_handler);
  saved_handler = current;
}

void KeyboardInterrupt(Pc& pc) {
  uint16_t ports = InPortWord(pc, 0x60);  // scan code, and port B in the high byte
  uint8_t code = uint8_t(ports & 0xFF);
  uint8_t port_b = uint8_t(ports >> 8);
  OutPortByte(pc, 0x61, port_b | 0x80);   // acknowledge pulse
  OutPortByte(pc, 0x61, port_b & 0x7F);
  OutPortByte(pc, 0x20, 0x20);            // end of interrupt
  KeyState& key = KeyStateTable[code & 0x7F];
  if (code & ScanBreakBit) {
    key.down = 0;
  } else {
    key.pressed = 1;
    key.down = 1;
  }
}
