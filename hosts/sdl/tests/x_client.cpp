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

namespace {

bool redirect_refused = false;

int NoteRefusal(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) redirect_refused = true;
  return 0;
}

}  // namespace

bool WindowManagerRunning(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  redirect_refused = false;
  XErrorHandler before = XSetErrorHandler(NoteRefusal);
  XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return redirect_refused;
}
