#include "x_client.h"

#include <X11/Xlib.h>

#include <cstring>

struct FocusThief {
  Display* display;
  Window window;
};

bool SendCloseMessage(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0;
}

FocusThief* TakeFocusAway(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return nullptr;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  return new FocusThief{display, window};
}

void Close(FocusThief* thief) {
  if (!thief) return;
  XCloseDisplay(thief->display);
  delete thief;
}

bool WindowSize(const std::string& display_name, unsigned long window, int& width, int& height) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XWindowAttributes attributes;
  bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
  if (ok) {
    width = attributes.width;
    height = attributes.height;
  }
  XCloseDisplay(display);
  return ok;
}

// A window manager is a client that redirects the root window's children: the root's
// attributes show it, without taking the redirection (a probe that took it, even for a
// moment, could make a window manager starting just then give up).
bool WindowManagerRunning(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XWindowAttributes root{};
  const bool read = XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0;
  XCloseDisplay(display);
  return read && (root.all_event_masks & SubstructureRedirectMask) != 0;
}
