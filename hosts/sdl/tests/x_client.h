// What the window tests do to the X server themselves (kept apart: Xlib's macros clash
// with gtest's names).
#pragma once

#include <string>

// What a window manager sends when a window's close button is clicked (WM_DELETE_WINDOW).
bool SendCloseMessage(const std::string& display, unsigned long window);

// A window of another client that takes the input focus, until Close.
struct FocusThief;
FocusThief* TakeFocusAway(const std::string& display);
void Close(FocusThief* thief);

// The size of a window as the X server has it; false when it cannot be asked.
bool WindowSize(const std::string& display, unsigned long window, int& width, int& height);

// True when a window manager runs on the display (another client holds the root window's
// substructure redirection).
bool WindowManagerRunning(const std::string& display);
