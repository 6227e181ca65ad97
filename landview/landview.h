// The viewer's main routine.
#pragma once

struct Pc;

// Start-up, the flying loop until Escape, then the keyboard handler and text mode restored.
// Runs on the emulated PC given; the front end shows its display and feeds its keyboard.
void LandviewMain(Pc& pc);
