/*
 * Writes one captured frame or a raw block of bytes to a path. Both writers open an output target,
 * write to its stream, then let Finish commit or abandon it. They clear errno before writing, so
 * the reason reported belongs to this file.
 */
#include "frame_files.h"

#include <cerrno>
#include <cstdio>

#include "output_target.h"
#include "rgb_png.h"

namespace {

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 200;

// Commits the file when everything was written, else removes it; gives the outcome.
bool Finish(OutputTarget& out, bool written, const std::string& path, std::string& fault) {
  // Taken first because the commit and abandon calls below may change errno; a failed commit puts
  // its own value here.
  int saved = errno;
  errno = 0;
  if (written && !CommitOutputTarget(out)) {
    written = false;
    saved = errno;
  }
  if (!written) {
    AbandonOutputTarget(out);
    fault = PictureFileFault(path, "cannot write", saved);
  }
  return written;
}

// Opens path for a frame; nullptr with the fault set when it cannot.
std::FILE* OpenFrameFile(const std::string& path, OutputTarget& out, std::string& fault) {
  std::FILE* stream = OpenOutputTarget(path, out) ? OutputStream(out) : nullptr;
  if (!stream) fault = PictureFileFault(path, "cannot create", errno);
  return stream;
}

}  // namespace

bool WritePngFrame(const std::string& path, const uint8_t rgb[64000 * 3], std::string& fault) {
  HeldOutput held;
  OutputTarget& out = held.target;
  std::FILE* stream = OpenFrameFile(path, out, fault);
  if (!stream) return false;
  errno = 0;
  return Finish(out, EncodeRgbPng(stream, FrameWidth, FrameHeight, rgb), path, fault);
}

bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault) {
  HeldOutput held;
  OutputTarget& out = held.target;
  std::FILE* stream = OpenFrameFile(path, out, fault);
  if (!stream) return false;
  errno = 0;
  // The flush brings out errors on bytes still buffered, such as a full disk, before the commit.
  bool written = std::fwrite(bytes, 1, size, stream) == size && std::fflush(stream) == 0;
  return Finish(out, written, path, fault);
}
