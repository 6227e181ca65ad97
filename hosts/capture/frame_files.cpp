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

// libpng reports errors by longjmp; nothing here owns resources that need unwinding.
bool EncodePng(std::FILE* f, const uint8_t rgb[]) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, FrameWidth, FrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < FrameHeight; ++row)
    png_write_row(png, const_cast<png_bytep>(rgb + row * FrameWidth * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

bool WritePngFrame(const std::string& path, const uint8_t rgb[64000 * 3], std::string& fault) {
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  return Finish(out, EncodePng(out.stream, rgb), path, fault);
}

bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault) {
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  bool written = std::fwrite(bytes, 1, size, out.stream) == size && std::fflush(out.stream) == 0;
  return Finish(out, written, path, fault);
}
