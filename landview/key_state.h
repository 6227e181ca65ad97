// The viewer's keyboard interrupt routine and the Key state table it keeps.
#pragma once

#include <cstdint>

struct Pc;

// One entry per scan code (low seven bits, set 1).
struct KeyState {
  uint8_t pressed;  // 1 from the first make code on; never cleared
  uint8_t down;     // 1 after a make code, 0 after a break code
};

// Zero at start; only KeyboardInterrupt writes it.
extern KeyState KeyStateTable[128];

// Exchanges the interrupt 9 vector with the saved handler (KeyboardInterrupt at start):
// the first call installs KeyboardInterrupt, the second puts the previous handler back.
void SwapKeyboardVector(Pc& pc);

// The interrupt 9 service routine, entered only through the vector.
void KeyboardInterrupt(Pc& pc);

// The Key state table all zero and the saved handler KeyboardInterrupt again, as loaded.
void ResetKeyState();
