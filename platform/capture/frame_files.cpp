/*
 * Turns a palette-indexed frame into a PNG, or takes bytes unchanged, and writes the result
 * through a ReplacementFile. Both writers begin the replacement, clear errno, write to its stream
 * and pass the outcome to Finish, which commits or abandons it and words the fault.
 */
#include "frame_files.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "replace_file.h"

namespace {

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 200;

// Commits the file when everything was written, else removes it; gives the outcome.
bool Finish(ReplacementFile& out, bool written, const std::string& path, std::string& fault) {
  // Taken first, because the commit and abandon calls may change errno before the message is
  // built.
  int saved = errno;
  if (written && !CommitReplacement(out)) {
    written = false;
    saved = errno;
  }
  if (!written) {
    AbandonReplacement(out);
    fault = "cannot write " + path + ": " + std::strerror(saved ? saved : EIO);
  }
  return written;
}

struct PngRows {
  uint8_t rgb[FrameHeight][FrameWidth * 3];
};

// libpng reports errors by longjmp; nothing here owns resources that need unwinding.
bool EncodePng(std::FILE* f, const PngRows& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in the libpng calls below returns here with a nonzero value, so this must come before
  // them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, FrameWidth, FrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < FrameHeight; ++row)
    png_write_row(png, const_cast<png_bytep>(rows.rgb[row]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushing now makes a failed write of buffered bytes count before the commit.
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

bool WritePngFrame(const std::string& path, const uint8_t indexes[64000], const uint8_t rgb6[768],
                   std::string& fault) {
  // Static keeps 192,000 bytes off the stack; calls share it, so they must not overlap.
  static PngRows rows;
  for (int row = 0; row < FrameHeight; ++row)
    for (int column = 0; column < FrameWidth; ++column) {
      const uint8_t* colour = rgb6 + indexes[row * FrameWidth + column] * 3;
      for (int c = 0; c < 3; ++c) {
        uint8_t v = colour[c] & 0x3F;
        // Repeating the top bits fills the range: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130.
        rows.rgb[row][column * 3 + c] = uint8_t(v << 2 | v >> 4);
      }
    }
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // A failure that sets no errno is then reported as EIO, not as some earlier error.
  errno = 0;
  return Finish(out, EncodePng(out.stream, rows), path, fault);
}

bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault) {
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  // With size 0 both sides are 0, so an empty file counts as written.
  bool written = std::fwrite(bytes, 1, size, out.stream) == size && std::fflush(out.stream) == 0;
  return Finish(out, written, path, fault);
}
