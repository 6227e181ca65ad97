#include "gif_flight.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rgb_png.h"

namespace {

constexpr int FramePixels = GifFrameWidth * GifFrameHeight;

int WriteToStream(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* stream = static_cast<std::FILE*>(gif->UserData);
  return int(std::fwrite(bytes, 1, size_t(length), stream));
}

// The fault of a write that failed: the stream's error, memory that ran out (giflib's or a
// colour table's), or giflib's words.
std::string WriteFault(const GifFlight& flight, int gif_error) {
  if (flight.stream && std::ferror(flight.stream) && errno) return PictureFileFault(flight.path, "cannot write", errno);
  if (gif_error == E_GIF_ERR_NOT_ENOUGH_MEM) return PictureFileFault(flight.path, "", ENOMEM);
  const char* text = GifErrorString(gif_error);
  return flight.path + ": cannot write: " + (text ? text : "GIF error");
}

// One colour table of the 256 entries.
ColorMapObject* MakeColourMap(const uint8_t rgb[768]) {
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return GifMakeMapObject(256, colours);
}

// The Netscape extension that makes viewers loop the animation forever.
bool PutLoopForever(GifFileType* gif) {
  static const GifByteType name[] = "NETSCAPE2.0";
  static const GifByteType loop[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, name) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct Rectangle {
  int left = 0, top = 0, width = GifFrameWidth, height = GifFrameHeight;
};

// The smallest rectangle holding every pixel that differs from the frame shown (at least
// one pixel, as a GIF image cannot be empty).
Rectangle ChangedRectangle(const uint8_t* shown, const uint8_t* frame) {
  int left = GifFrameWidth, right = -1, top = GifFrameHeight, bottom = -1;
  for (int y = 0; y < GifFrameHeight; ++y)
    for (int x = 0; x < GifFrameWidth; ++x)
      if (shown[y * GifFrameWidth + x] != frame[y * GifFrameWidth + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

// An index the rectangle of frame does not use, to stand for "unchanged"; -1 when all 256 are used.
int FreeIndex(const uint8_t* frame, const Rectangle& r) {
  bool used[256] = {};
  for (int y = r.top; y < r.top + r.height; ++y)
    for (int x = r.left; x < r.left + r.width; ++x) used[frame[y * GifFrameWidth + x]] = true;
  for (int i = 255; i >= 0; --i)
    if (!used[i]) return i;
  return -1;
}

bool WriteFrame(GifFlight& flight, const uint8_t* frame, const uint8_t* rgb, std::string& fault) {
  GifFileType* gif = flight.gif;
  const bool first = flight.frames == 0;
  const bool same_palette = !first && std::memcmp(rgb, flight.shown_rgb, 768) == 0;
  const bool own_table = !first && std::memcmp(rgb, flight.global_rgb, 768) != 0;
  Rectangle r;
  int transparent = NO_TRANSPARENT_COLOR;
  if (same_palette) {
    r = ChangedRectangle(flight.shown, frame);
    transparent = FreeIndex(frame, r);
  }
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, GifFrameDelay, transparent};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ColorMapObject* table = own_table ? MakeColourMap(rgb) : nullptr;
  if (own_table && !table) {
    fault = PictureFileFault(flight.path, "", ENOMEM);
    return false;
  }
  bool ok =
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, table) == GIF_OK;
  GifPixelType line[GifFrameWidth];
  for (int y = r.top; ok && y < r.top + r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      int i = y * GifFrameWidth + r.left + x;
      line[x] = transparent >= 0 && frame[i] == flight.shown[i] ? GifPixelType(transparent) : frame[i];
    }
    ok = EGifPutLine(gif, line, r.width) == GIF_OK;
  }
  if (table) GifFreeMapObject(table);
  // giflib keeps its own copy of a local table until the next image with one (or the
  // close) and loses it at the next image without one: drop it here, once the lines are out.
  if (gif->Image.ColorMap) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  if (!ok) {
    fault = WriteFault(flight, gif->Error);
    return false;
  }
  std::memcpy(flight.shown, frame, FramePixels);
  std::memcpy(flight.shown_rgb, rgb, 768);
  ++flight.frames;
  return true;
}

// The screen descriptor with the first frame's palette as the colour table, and the loop.
bool BeginScreen(GifFlight& flight, const uint8_t* rgb, std::string& fault) {
  std::memcpy(flight.global_rgb, rgb, 768);
  ColorMapObject* table = MakeColourMap(rgb);
  if (!table) {
    fault = PictureFileFault(flight.path, "", ENOMEM);
    return false;
  }
  bool ok = EGifPutScreenDesc(flight.gif, GifFrameWidth, GifFrameHeight, 8, 0, table) == GIF_OK &&
            PutLoopForever(flight.gif);
  GifFreeMapObject(table);
  if (!ok) fault = WriteFault(flight, flight.gif->Error);
  return ok;
}

bool WriteKeptFrame(GifFlight& flight, const uint8_t* frame, const uint8_t* rgb, std::string& fault) {
  if (flight.frames == 0 && !BeginScreen(flight, rgb, fault)) return false;
  return WriteFrame(flight, frame, rgb, fault);
}

}  // namespace

bool KeepGifPass(long pass) { return 5 * pass / 7 != 5 * (pass - 1) / 7; }

bool BeginGifFlight(GifFlight& flight, const std::string& path, std::string& fault) {
  flight.frames = 0;
  flight.have_last = false;
  flight.path = path;
  if (!OpenOutputTarget(path, flight.file) || !(flight.stream = OutputStream(flight.file))) {
    fault = PictureFileFault(path, "cannot create", errno);
    AbandonOutputTarget(flight.file);
    return false;
  }
  int error = 0;
  flight.gif = EGifOpen(flight.stream, WriteToStream, &error);
  if (!flight.gif) {
    AbandonOutputTarget(flight.file);
    fault = error == E_GIF_ERR_NOT_ENOUGH_MEM ? PictureFileFault(path, "", ENOMEM)
                                              : path + ": cannot write: " + GifErrorString(error);
    return false;
  }
  EGifSetGifVersion(flight.gif, true);
  return true;
}

bool AddGifPass(GifFlight& flight, long pass, const uint8_t indexes[FramePixels], const uint8_t rgb[768],
                std::string& fault) {
  std::memcpy(flight.last, indexes, FramePixels);
  std::memcpy(flight.last_rgb, rgb, 768);
  flight.have_last = true;
  if (!KeepGifPass(pass)) return true;
  errno = 0;
  return WriteKeptFrame(flight, indexes, rgb, fault);
}

bool FinishGifFlight(GifFlight& flight, std::string& fault) {
  if (flight.frames == 0 && flight.have_last) {
    errno = 0;
    if (!WriteKeptFrame(flight, flight.last, flight.last_rgb, fault)) {
      AbandonGifFlight(flight);
      return false;
    }
  }
  if (flight.frames == 0) {
    fault = flight.path + ": no frame to write";
    AbandonGifFlight(flight);
    return false;
  }
  int error = 0;
  errno = 0;
  int closed = EGifCloseFile(flight.gif, &error);  // writes the trailer and frees gif
  flight.gif = nullptr;
  if (closed != GIF_OK) {
    fault = WriteFault(flight, error);
    AbandonOutputTarget(flight.file);
    return false;
  }
  errno = 0;
  if (!CommitOutputTarget(flight.file)) {
    fault = PictureFileFault(flight.path, "cannot write", errno);
    return false;
  }
  return true;
}

void AbandonGifFlight(GifFlight& flight) {
  if (flight.gif) {
    int error = 0;
    EGifCloseFile(flight.gif, &error);
    flight.gif = nullptr;
  }
  AbandonOutputTarget(flight.file);
}
