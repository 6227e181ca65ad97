#include "sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "letterbox.h"
#include "pc_host.h"
#include "window_gone.h"

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
// Shown at 4:3: each of the 200 rows is 1.2 pixels tall.
constexpr int ShownHeight = 240;
constexpr size_t PictureBytes = PictureWidth * PictureHeight;

int LargestWindowScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
  int scale = std::min({3, usable.w / PictureWidth, usable.h / ShownHeight});
  return std::max(scale, 1);
}

// Unless the user names a video driver, only those that put a window on a screen are tried:
// SDL would otherwise settle for one that shows nothing. Wayland is tried only in a Wayland
// session, as its library complains on standard error when it finds none.
// SDL's settings before it starts go through its environment variables (a hint's name is
// its variable's): setenv reports memory that runs out, where a hint that SDL cannot store
// is lost (SDL would then take any video driver, even one that shows nothing) or breaks
// SDL's list of hints.
bool SetSdlSetting(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

// Gives false when the choice cannot be stored (memory ran out).
bool ChooseVideoDrivers() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return true;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY")) continue;
    drivers += (drivers.empty() ? "" : ",") + name;
  }
  return SetSdlSetting(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

// One row of the picture at a whole multiple of its width: each pixel Scale times.
template <int Scale>
void ScaleRowWhole(const uint8_t in[], const uint32_t colours[256], uint32_t out[]) {
  for (int column = 0; column < PictureWidth; ++column) {
    uint32_t colour = colours[in[column]];
    for (int k = 0; k < Scale; ++k) *out++ = colour;
  }
}

// One row of the picture at any width: column x shows column x * 320 / width.
void ScaleRowAny(const uint8_t in[], const uint32_t colours[256], uint32_t out[], int width) {
  static int source_column[16384];
  static int table_width = 0;
  width = std::min(width, int(std::size(source_column)));
  if (width != table_width) {
    for (int x = 0; x < width; ++x) source_column[x] = int(int64_t(x) * PictureWidth / width);
    table_width = width;
  }
  uint32_t row_colours[PictureWidth];
  for (int column = 0; column < PictureWidth; ++column) row_colours[column] = colours[in[column]];
  for (int x = 0; x < width; ++x) out[x] = row_colours[source_column[x]];
}

// Rows of the window picture (first to last) that show the redrawn rows of the picture.
struct DrawnRows {
  int first;
  int last;  // first > last: none
};

// Scales the picture into a width x height block of 32-bit pixels, nearest pixel: column x
// shows column x * 320 / width of the picture, row y row y * 200 / height. Only the rows of
// the picture marked in redraw are drawn; the others are left as they are.
DrawnRows ScalePicture(const uint8_t indexes[], const bool redraw[PictureHeight], const uint32_t colours[256],
                       uint8_t* pixels, int pitch, int width, int height) {
  DrawnRows drawn{height, -1};
  int previous_row = -1;
  for (int y = 0; y < height; ++y) {
    int row = int(int64_t(y) * PictureHeight / height);
    bool repeat = row == previous_row;
    previous_row = row;
    if (!redraw[row]) continue;
    drawn.first = std::min(drawn.first, y);
    drawn.last = y;
    auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
    if (repeat) {  // the row above shows the same row of the picture, drawn just now
      std::memcpy(out, pixels + size_t(y - 1) * pitch, size_t(width) * 4);
      continue;
    }
    const uint8_t* in = indexes + size_t(row) * PictureWidth;
    switch (width == PictureWidth * (width / PictureWidth) ? width / PictureWidth : 0) {
      case 1: ScaleRowWhole<1>(in, colours, out); break;
      case 2: ScaleRowWhole<2>(in, colours, out); break;
      case 3: ScaleRowWhole<3>(in, colours, out); break;
      case 4: ScaleRowWhole<4>(in, colours, out); break;
      default: ScaleRowAny(in, colours, out, width); break;
    }
  }
  return drawn;
}

void FillBars(SDL_Surface* surface, const PictureArea& area) {
  uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
  SDL_Rect bars[4] = {{0, 0, surface->w, area.y},
                      {0, area.y + area.height, surface->w, surface->h - area.y - area.height},
                      {0, area.y, area.x, area.height},
                      {area.x + area.width, area.y, surface->w - area.x - area.width, area.height}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
}

// Draws the picture into the window's surface: straight into it when it has 32-bit pixels
// (as good as always), otherwise through a picture of its own converted by SDL. With whole
// unset only the rows marked in redraw are drawn, and the bars are left as they are. Gives
// the part of the surface drawn.
SDL_Rect DrawPicture(SdlWindow& window, SDL_Surface* surface, const bool redraw[PictureHeight], bool whole) {
  bool all_rows[PictureHeight];
  std::fill(std::begin(all_rows), std::end(all_rows), true);
  if (whole) redraw = all_rows;
  PictureArea area = FitPicture(surface->w, surface->h);
  SDL_Rect everything{0, 0, surface->w, surface->h};
  if (area.width == 0 || area.height == 0) return everything;
  SDL_PixelFormat* format = surface->format;
  if (format->BytesPerPixel != 4) {
    if (!window.picture || window.picture->w != area.width || window.picture->h != area.height) {
      SDL_FreeSurface(window.picture);
      window.picture = SDL_CreateRGBSurfaceWithFormat(0, area.width, area.height, 32, SDL_PIXELFORMAT_RGB888);
      if (!window.picture) return everything;
      redraw = all_rows;
    }
    format = window.picture->format;
  }
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = SDL_MapRGB(format, PcSpreadDacComponent(window.rgb6[3 * i]), PcSpreadDacComponent(window.rgb6[3 * i + 1]),
                            PcSpreadDacComponent(window.rgb6[3 * i + 2]));
  if (whole) FillBars(surface, area);
  DrawnRows drawn{0, -1};
  if (surface->format->BytesPerPixel == 4) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return everything;
    auto* corner = static_cast<uint8_t*>(surface->pixels) + size_t(area.y) * surface->pitch + size_t(area.x) * 4;
    drawn = ScalePicture(window.indexes, redraw, colours, corner, surface->pitch, area.width, area.height);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    drawn = ScalePicture(window.indexes, redraw, colours, static_cast<uint8_t*>(window.picture->pixels),
                         window.picture->pitch, area.width, area.height);
    SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_BlitSurface(window.picture, nullptr, surface, &target);
  }
  if (whole) return everything;
  return {area.x, area.y + drawn.first, area.width, std::max(drawn.last - drawn.first + 1, 0)};
}

void FeedScanBytes(Pc& pc, const ScanBytes& bytes) {
  for (int i = 0; i < bytes.count; ++i) PcFeedScanCode(pc, bytes.bytes[i]);
}

}  // namespace

bool OpenSdlWindow(SdlWindow& window, const std::string& title, bool fullscreen, std::string& error) {
  // The program takes SIGINT and SIGTERM itself and ends through Escape.
  if (!SetSdlSetting(SDL_HINT_NO_SIGNAL_HANDLERS, "1") || !ChooseVideoDrivers()) {
    error = SdlOutOfMemory;
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // On X11 the window's pixels go straight to the server: drawing them through OpenGL
  // would cost far more where OpenGL is itself drawn by the processor (as on Xvfb).
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int scale = LargestWindowScale();
  window.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   PictureWidth * scale, ShownHeight * scale,
                                   SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  window.fullscreen = fullscreen;
  if (!window.window || !SDL_GetWindowSurface(window.window)) {
    error = SDL_GetError();
    CloseSdlWindow(window);
    return false;
  }
  SDL_StopTextInput();
  WatchForWindowDestroyed(window.window);
  return true;
}

void ShowDisplay(SdlWindow& window, const Pc& pc) {
  // The surface last drawn into: another one (after a resize) is drawn whole.
  static SDL_Surface* drawn_surface = nullptr;
  static int drawn_width = 0, drawn_height = 0;
  static uint8_t indexes[PictureBytes];
  uint8_t rgb6[768];
  if (PcInGraphicsMode(pc)) {
    PcReadShownFrame(pc, indexes);
    PcReadShownPalette(pc, rgb6);
  } else {
    std::memset(indexes, 0, sizeof indexes);
    std::memset(rgb6, 0, sizeof rgb6);
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window.window);  // remade after a resize
  bool whole = !window.shown || !surface || surface != drawn_surface || surface->w != drawn_width ||
               surface->h != drawn_height || std::memcmp(rgb6, window.rgb6, sizeof rgb6) != 0;
  // Only the rows that changed are drawn again; most of the sky stays as it is.
  bool redraw[PictureHeight];
  bool any = whole;
  for (int row = 0; row < PictureHeight; ++row) {
    size_t at = size_t(row) * PictureWidth;
    redraw[row] = std::memcmp(indexes + at, window.indexes + at, PictureWidth) != 0;
    any = any || redraw[row];
  }
  if (!any) return;
  std::memcpy(window.indexes, indexes, PictureBytes);
  std::memcpy(window.rgb6, rgb6, sizeof rgb6);
  if (!surface) return;

  SDL_Rect changed = DrawPicture(window, surface, redraw, whole);
  drawn_surface = surface;
  drawn_width = surface->w;
  drawn_height = surface->h;
  if (whole)
    window.shown = SDL_UpdateWindowSurface(window.window) == 0;
  else if (changed.h > 0)
    window.shown = SDL_UpdateWindowSurfaceRects(window.window, &changed, 1) == 0;
}

namespace {

// A key press the window takes for itself; its repeats and its release go nowhere either.
bool TakeHostKey(SdlWindow& window, const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (window.host_keys[code]) return true;  // auto-repeat of one taken
  if (code != SDL_SCANCODE_F11 && code != SDL_SCANCODE_F12 && !(enter && (key.keysym.mod & KMOD_ALT)))
    return false;
  window.host_keys[code] = true;
  if (code == SDL_SCANCODE_F12) {
    ++window.screenshots_wanted;
  } else if (SDL_SetWindowFullscreen(window.window, window.fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    window.fullscreen = !window.fullscreen;
    window.shown = false;
  }
  return true;
}

}  // namespace

void TakeWindowEvents(SdlWindow& window, Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    ScanBytes bytes{};
    switch (event.type) {
      case SDL_KEYDOWN:
        if (!TakeHostKey(window, event.key)) TranslateKeyDown(window.keys, event.key.keysym.scancode, bytes);
        break;
      case SDL_KEYUP:
        if (window.host_keys[event.key.keysym.scancode])
          window.host_keys[event.key.keysym.scancode] = false;
        else
          TranslateKeyUp(window.keys, event.key.keysym.scancode, bytes);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            ReleaseHeldKeys(window.keys, bytes);
            std::fill(std::begin(window.host_keys), std::end(window.host_keys), false);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            window.shown = false;  // draw it again at the next page
            break;
          case SDL_WINDOWEVENT_CLOSE:
            window.close_requested = true;
            break;
        }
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

void CloseSdlWindow(SdlWindow& window) {
  // A window destroyed from outside cannot be taken down again without the X server
  // reporting it; the process's end releases the rest.
  if (WindowDestroyed()) return;
  SDL_FreeSurface(window.picture);
  window.picture = nullptr;
  if (window.window) SDL_DestroyWindow(window.window);
  window.window = nullptr;
  SDL_Quit();
}
