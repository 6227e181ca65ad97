/*
 * Encodes an RGB picture through libpng to an open stdio stream, and words the faults of picture
 * files. Libpng's errors jump back into EncodeRgbPng, which frees the structs and returns false.
 * The allocation callbacks note exhausted memory, so that errno can be set to ENOMEM, which
 * PictureFileFault words differently from other errors.
 */
#include "rgb_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// libpng reports errors by longjmp to EncodeRgbPng, where nothing needs unwinding.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Replaces libpng's default handler, which prints warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's allocations (its own and zlib's), noting a failure in the flag it was given.
png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (!p) *static_cast<bool*>(png_get_mem_ptr(png)) = true;
  return p;
}

void FreeForPng(png_structp, png_voidp p) { std::free(p); }

}  // namespace

bool EncodeRgbPng(std::FILE* f, int width, int height, const uint8_t* rgb) {
  bool out_of_memory = false;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning,
                                              &out_of_memory, AllocateForPng, FreeForPng);
  if (!png) {
    errno = ENOMEM;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = ENOMEM;
    return false;
  }
  // Must come before the libpng calls below: an error in one of them resumes here with a nonzero
  // value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (out_of_memory) errno = ENOMEM;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < height; ++row)
    png_write_row(png, const_cast<png_bytep>(rgb + size_t(row) * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The flush pushes out what stdio still buffers, so a late write failure also gives false.
  return std::fflush(f) == 0 && !std::ferror(f);
}

std::string PictureFileFault(const std::string& path, const char* doing, int error) {
  if (error == ENOMEM) return path + ": not enough memory";
  return path + ": " + doing + ": " + std::strerror(error ? error : EIO);
}
