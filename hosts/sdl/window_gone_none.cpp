/*
 * Watches nothing, so no window is ever reported as destroyed.
 */
#include "window_gone.h"

void WatchForWindowDestroyed(SDL_Window*) {}

bool WindowDestroyed() { return false; }
