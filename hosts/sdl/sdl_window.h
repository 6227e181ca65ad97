// The window that shows the emulated display and takes the keyboard.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "sdl_keyboard.h"

struct Pc;

struct SdlWindow {
  SDL_Window* window;
  SDL_Surface* picture;   // the picture at its size in the window, for windows of other than 32-bit pixels
  uint8_t indexes[64000]; // the picture last put in the window, as palette indexes
  uint8_t rgb6[768];      // and the DAC's palette it was put there with
  bool shown;             // indexes and rgb6 are what the window shows
  HeldKeys keys;
  bool host_keys[SDL_NUM_SCANCODES];  // down and taken by the window itself (F11, F12, Alt+Enter)
  bool fullscreen;        // at the desktop's size
  int screenshots_wanted; // F12 presses not yet saved
  bool close_requested;   // the window was closed
};

// Starts SDL's video and opens the window titled title, 960 x 720 or the largest whole
// multiple of 320 x 240 that fits the screen, or at the desktop's size when fullscreen. On
// failure says why in `error` (SDL's words; SdlOutOfMemory when memory ran out) and leaves
// nothing open. `window` must be all zero (it is large: keep it static).
inline constexpr const char* SdlOutOfMemory = "Out of memory";
bool OpenSdlWindow(SdlWindow& window, const std::string& title, bool fullscreen, std::string& error);

// Shows what the emulated display shows: the page at the CRT start address through the
// DAC palette (black in text mode), at 4:3, scaled to fill the window with black bars.
// The window is redrawn only when the picture changed or the window needs it.
void ShowDisplay(SdlWindow& window, const Pc& pc);

// Takes the window's events: keys become scan codes fed to the PC's keyboard, focus loss
// lets go of every key held, closing the window sets close_requested. The window's own
// keys never reach the PC: Alt+Enter and F11 switch fullscreen on and off, F12 adds to
// screenshots_wanted (auto-repeats do neither).
void TakeWindowEvents(SdlWindow& window, Pc& pc);

void CloseSdlWindow(SdlWindow& window);
