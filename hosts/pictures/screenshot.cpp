#include "screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "output_target.h"
#include "rgb_png.h"

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
// Numbers tried past the first free-looking one before giving up.
constexpr int MaxNumber = 99999999;

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

void ScaleScreenshot(const uint8_t picture[PictureWidth * PictureHeight * 3],
                     uint8_t screenshot[ScreenshotWidth * ScreenshotHeight * 3]) {
  for (int r = 0; r < ScreenshotHeight; ++r) {
    const uint8_t* source = picture + size_t(r * PictureHeight / ScreenshotHeight) * PictureWidth * 3;
    uint8_t* out = screenshot + size_t(r) * ScreenshotWidth * 3;
    for (int c = 0; c < ScreenshotWidth; ++c)
      for (int k = 0; k < 3; ++k) out[c * 3 + k] = source[c / 4 * 3 + k];
  }
}

std::string ScreenshotName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "landview-%04d.png", number);
  return name;
}

namespace {

// The screenshot under the first free name from number on (path set to it as soon as it
// is known); the temporary goes with `held` on every way out that did not name it.
bool WriteScreenshot(const std::string& folder, const uint8_t picture[PictureWidth * PictureHeight * 3],
                     int& number, std::string& path, std::string& fault) {
  while (number < MaxNumber && Exists(PathIn(folder, ScreenshotName(number)))) ++number;
  path = PathIn(folder, ScreenshotName(number));
  std::vector<uint8_t> pixels(size_t(ScreenshotWidth) * ScreenshotHeight * 3);
  ScaleScreenshot(picture, pixels.data());

  HeldOutput held;
  std::FILE* stream = OpenNewOutputTarget(path, held.target) ? OutputStream(held.target) : nullptr;
  if (!stream) {
    fault = PictureFileFault(path, "cannot write", errno);
    return false;
  }
  errno = 0;
  if (!EncodeRgbPng(stream, ScreenshotWidth, ScreenshotHeight, pixels.data())) {
    fault = PictureFileFault(path, "cannot write", errno);
    return false;
  }
  // Another program may take a name between the look and the commit: then the next one.
  while (!CommitNewOutputTarget(held.target, path)) {
    if (errno != EEXIST || number + 1 >= MaxNumber) {
      fault = PictureFileFault(path, "cannot write", errno);
      return false;
    }
    path = PathIn(folder, ScreenshotName(++number));
  }
  return true;
}

}  // namespace

bool SaveScreenshot(const std::string& folder, const uint8_t picture[PictureWidth * PictureHeight * 3],
                    int& next_number, std::string& name, std::string& fault) {
  int number = next_number < 1 ? 1 : next_number;
  std::string path;
  try {
    if (!WriteScreenshot(folder, picture, number, path, fault)) return false;
    name = path;
  } catch (const std::bad_alloc&) {
    fault = PictureFileFault(path.empty() ? PathIn(folder, ScreenshotName(number)) : path, "", ENOMEM);
    return false;
  }
  next_number = number + 1;
  return true;
}
