// The window that shows the emulated display and takes the keyboard.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "keyboard.h"

struct Pc;

struct Window {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;   // the 320 x 200 picture, 8-bit red, green, blue
  uint8_t indexes[64000];
  uint32_t pixels[64000];
  HeldKeys keys;
  bool close_requested;   // the window was closed
};

// Starts SDL's video and opens the window, 960 x 720 or the largest whole multiple of
// 320 x 240 that fits the screen. On failure says why in `error` and leaves nothing open.
bool OpenWindow(Window& window, std::string& error);

// Shows what the emulated display shows: the page at the CRT start address through the
// DAC palette, stretched to 4:3 and scaled to fill the window with black bars.
void ShowDisplay(Window& window, const Pc& pc);

// Takes the window's events: keys become scan codes fed to the PC's keyboard, focus loss
// lets go of every key held, closing the window sets close_requested.
void TakeWindowEvents(Window& window, Pc& pc);

void CloseWindow(Window& window);
