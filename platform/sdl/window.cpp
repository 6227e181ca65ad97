#include "window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc.h"
#include "window_gone.h"

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
// Shown at 4:3: each of the 200 rows is 1.2 pixels tall.
constexpr int ShownHeight = 240;

int LargestWindowScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
  int scale = std::min({3, usable.w / PictureWidth, usable.h / ShownHeight});
  return std::max(scale, 1);
}

// A DAC component holds 6 bits; spread it over 8 so that 63 gives 255.
uint32_t ScaleComponent(uint8_t value) {
  value &= 0x3F;
  return uint32_t(value << 2 | value >> 4);
}

// Unless the user names a video driver, only those that put a window on a screen are tried:
// SDL would otherwise settle for one that shows nothing. Wayland is tried only in a Wayland
// session, as its library complains on standard error when it finds none.
void ChooseVideoDrivers() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY")) continue;
    drivers += (drivers.empty() ? "" : ",") + name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

void FeedScanBytes(Pc& pc, const ScanBytes& bytes) {
  for (int i = 0; i < bytes.count; ++i) PressScanCode(pc, bytes.bytes[i]);
}

}  // namespace

bool OpenWindow(Window& window, std::string& error) {
  std::memset(&window, 0, sizeof window);
  // The program takes SIGINT and SIGTERM itself and ends through Escape.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  ChooseVideoDrivers();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  int scale = LargestWindowScale();
  window.window = SDL_CreateWindow("landview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   PictureWidth * scale, ShownHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window.window) window.renderer = SDL_CreateRenderer(window.window, -1, 0);
  if (window.renderer && SDL_RenderSetLogicalSize(window.renderer, PictureWidth, ShownHeight) == 0)
    window.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, PictureWidth, PictureHeight);
  if (!window.texture) {
    error = SDL_GetError();
    CloseWindow(window);
    return false;
  }
  SDL_StopTextInput();
  WatchForWindowDestroyed(window.window);
  return true;
}

void ShowDisplay(Window& window, const Pc& pc) {
  bool graphics = pc.vga.video_mode == 0x13;
  if (graphics) {
    uint8_t rgb6[768];
    ReadShownPalette(pc, rgb6);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
      colours[i] = 0xFF000000u | ScaleComponent(rgb6[3 * i]) << 16 |
                   ScaleComponent(rgb6[3 * i + 1]) << 8 | ScaleComponent(rgb6[3 * i + 2]);
    ReadShownFrame(pc, window.indexes);
    for (int i = 0; i < PictureWidth * PictureHeight; ++i) window.pixels[i] = colours[window.indexes[i]];
    SDL_UpdateTexture(window.texture, nullptr, window.pixels, PictureWidth * 4);
  }
  SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
  SDL_RenderClear(window.renderer);
  if (graphics) SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);
  SDL_RenderPresent(window.renderer);
}

void TakeWindowEvents(Window& window, Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    ScanBytes bytes{};
    switch (event.type) {
      case SDL_KEYDOWN:
        TranslateKeyDown(window.keys, event.key.keysym.scancode, bytes);
        break;
      case SDL_KEYUP:
        TranslateKeyUp(window.keys, event.key.keysym.scancode, bytes);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys(window.keys, bytes);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) window.close_requested = true;
        break;
      case SDL_QUIT:
        window.close_requested = true;
        break;
      default:
        break;
    }
    FeedScanBytes(pc, bytes);
  }
  if (WindowDestroyed()) window.close_requested = true;
}

void CloseWindow(Window& window) {
  // A window destroyed from outside cannot be taken down again without the X server
  // reporting it; the process's end releases the rest.
  if (WindowDestroyed()) return;
  if (window.texture) SDL_DestroyTexture(window.texture);
  if (window.renderer) SDL_DestroyRenderer(window.renderer);
  if (window.window) SDL_DestroyWindow(window.window);
  window.texture = nullptr;
  window.renderer = nullptr;
  window.window = nullptr;
  SDL_Quit();
}
