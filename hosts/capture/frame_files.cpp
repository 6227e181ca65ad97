#include "frame_files.h"

#include <cerrno>
#include <cstdio>

#include "replace_file.h"
#include "rgb_png.h"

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
    fault = PictureFileFault(path, "cannot write", saved);
  }
  return written;
}

}  // namespace

bool WritePngFrame(const std::string& path, const uint8_t rgb[64000 * 3], std::string& fault) {
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = PictureFileFault(path, "cannot create", errno);
    return false;
  }
  errno = 0;
  return Finish(out, EncodeRgbPng(out.stream, FrameWidth, FrameHeight, rgb), path, fault);
}

bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault) {
  ReplacementFile out;
  if (!BeginReplacement(path, out)) {
    fault = PictureFileFault(path, "cannot create", errno);
    return false;
  }
  errno = 0;
  bool written = std::fwrite(bytes, 1, size, out.stream) == size && std::fflush(out.stream) == 0;
  return Finish(out, written, path, fault);
}
