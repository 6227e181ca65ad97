/*
 * Brings a scene into memory, either wholly or just its beginning. A regular file with content
 * keeps its descriptor open in InputText and has only its first 64 KB loaded; further ranges can
 * then be read by position through ReadFileBytes, or everything through LoadWholeInput. Other
 * inputs cannot be counted on to give a size or allow seeking, so they are read to their end at
 * once.
 */
#include "scene_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "step_progress.h"

// buffer[0] stands for the file's byte at from, and have counts the bytes already there, which are
// kept. With from 100, have 50 and upto 200, the buffer grows to 100 bytes and reading goes on at
// byte 150. pread leaves the descriptor's own position alone.
bool ReadFileBytes(const SceneText& text, uint64_t from, uint64_t upto, FillVector<char>& buffer, size_t& have) {
  if (upto <= from + have) return true;
  buffer.resize(static_cast<size_t>(upto - from));
  while (from + have < upto) {
    ssize_t got = pread(text.fd, buffer.data() + have, static_cast<size_t>(upto - from - have),
                        static_cast<off_t>(from + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Zero marks a file that ended early, which ReadFailure turns into its own message.
      if (got == 0) errno = 0;  // the file is shorter than it was
      return false;
    }
    have += static_cast<size_t>(got);
  }
  return true;
}

std::string ReadFailure(int error) {
  return error ? std::strerror(error) : "the file became shorter while it was read";
}

InputText::~InputText() {
  if (fd >= 0) close(fd);
}

namespace {

// The start of a regular file that is read in parts: enough for the header of any scene
// landgen writes.
constexpr size_t HeadBytes = size_t{1} << 16;

bool ReadRange(int fd, uint64_t from, size_t count, FillVector<char>& into, std::string& why) {
  size_t have = 0;
  into.clear();
  if (!ReadFileBytes(SceneText{{}, fd, 0}, from, from + count, into, have)) {
    why = ReadFailure(errno);
    return false;
  }
  return true;
}

// A pipe, a device or an empty file (which may be a device's view): read to the end.
bool ReadToEnd(int fd, InputText& input, std::string& why) {
  size_t used = 0;
  input.bytes.resize(size_t{1} << 20);
  for (;;) {
    if (used == input.bytes.size()) input.bytes.resize(input.bytes.size() * 2);
    ssize_t got = read(fd, input.bytes.data() + used, input.bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    AddProgress(static_cast<uint64_t>(got));
  }
  input.bytes.resize(used);
  input.size = used;
  return true;
}

}  // namespace

bool LoadInput(const std::string& path, InputText& input, std::string& why) {
  // Standard input is duplicated so that closing fd later leaves the original open.
  int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  // Opening a directory for reading succeeds, so it has to be refused here.
  const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error) {
    why = std::strerror(error);
    close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // From here the descriptor belongs to input, whose destructor closes it, even if the read
    // below fails.
    input.fd = fd;
    input.size = static_cast<uint64_t>(st.st_size);
    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    return ReadRange(fd, 0, static_cast<size_t>(std::min<uint64_t>(input.size, HeadBytes)), input.bytes, why);
  }
  const bool ok = ReadToEnd(fd, input, why);
  close(fd);
  return ok;
}

// Needs the descriptor that LoadInput keeps for a regular file; the beginning is read again with
// the rest.
bool LoadWholeInput(InputText& input, std::string& why) {
  if (!ReadRange(input.fd, 0, static_cast<size_t>(input.size), input.bytes, why)) return false;
  AddProgress(input.size);
  return true;
}
