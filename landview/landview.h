// The viewer's entry points: the one main routine every host runs, the reset of its
// static state, and the map it flies over.
#pragma once

#include <cstdint>

struct Pc;

// Start-up, the flying loop until Escape, then the keyboard handler and text mode restored.
// Runs on the emulated PC given; the host shows its display and feeds its keyboard.
void LandviewMain(Pc& pc);

// Puts the viewer's static state (the Key state table, the saved keyboard vector, the
// Polar table, the Observer, the pages and the palette buffer) back to the values it has
// when the program is loaded, so that the next LandviewMain runs as a fresh program does.
void ResetLandviewState();

// Flies over map (the 65,536 bytes of a Height map, row by row; the host keeps them, and may
// change them, while the viewer runs) from the next frame on; null: the map built in, the
// one the viewer starts with. ResetLandviewState leaves this choice alone.
void UseHeightMap(const uint8_t* map);

// The 65,536 bytes of the map built in.
const uint8_t* BuiltInHeightMap();
