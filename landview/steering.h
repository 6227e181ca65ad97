// The key-to-motion rules of the main loop: what the keys held in one pass do to the
// Observer. No PC involved: the loop hands over the Key state table.
#pragma once

#include "key_state.h"
#include "observer.h"

// One pass's steering from the keys down in keys (indexed by make code):
// - speed: Up (or keypad 8) adds 1 up to 5 and Down (keypad 2) takes 1 down to -5; a key
//   not held brings the speed one step back toward 0 from its side.
// - turn rate: Left adds 1 up to 10, Right takes 1 down to -10, a key not held eases it one
//   step back toward 0 from its side; keypad 5 stops it at once.
// - water: Space moves it by water_step (2); above 160 the step turns to -2, below 0 the
//   water is set to 0 and the step to 2 again.
// - heading turns by the turn rate (kept in 0 to 359), the position moves speed / 128 of
//   the heading's byte sine and cosine, and stays within columns and rows 0 to 206.
void SteerObserver(const KeyState keys[128], ObserverState& o);
