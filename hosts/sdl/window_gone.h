// A window destroyed by another program (not closed through the window manager) leaves the
// X server answering our drawing with errors, which by default end the process at once.
// Watching for that turns it into a close like any other.
#pragma once

#include <SDL2/SDL.h>

// From now on, errors about this window mean it is gone (X11 only; elsewhere nothing).
void WatchForWindowDestroyed(SDL_Window* window);

// True once the window has been found destroyed.
bool WindowDestroyed();
