#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include "window_gone.h"

namespace {

::Window watched_window = 0;
XErrorHandler earlier_handler = nullptr;
volatile bool window_destroyed = false;

// Once the window is gone every request about it or what hung on it fails: those errors
// are expected and ignored until the program has ended. Others go to the earlier handler.
int TakeXError(Display* display, XErrorEvent* error) {
  if (!window_destroyed && error->resourceid == watched_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable))
    window_destroyed = true;
  if (window_destroyed) return 0;
  return earlier_handler ? earlier_handler(display, error) : 0;
}

}  // namespace

void WatchForWindowDestroyed(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched_window = info.info.x11.window;
  earlier_handler = XSetErrorHandler(TakeXError);
}

bool WindowDestroyed() { return window_destroyed; }
