#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t BufferBytes = size_t{1} << 20;

// The temporaries now open, for the signal handler to remove. Fixed slots, so the handler
// reads only memory that is never freed.
constexpr int TemporarySlots = 64;
constexpr size_t TemporaryNameBytes = 4096;
char temporary_names[TemporarySlots][TemporaryNameBytes];
std::atomic<bool> temporary_used[TemporarySlots];

int RememberTemporary(const std::string& name) {
  if (name.size() >= TemporaryNameBytes) return -1;
  for (int i = 0; i < TemporarySlots; ++i) {
    bool expected = false;
    if (temporary_used[i].compare_exchange_strong(expected, true)) {
      std::memcpy(temporary_names[i], name.c_str(), name.size() + 1);
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(const std::string& name) {
  for (int i = 0; i < TemporarySlots; ++i)
    if (temporary_used[i] && name == temporary_names[i]) temporary_used[i] = false;
}

extern "C" void RemoveTemporariesAndStop(int signal_number) {
  for (int i = 0; i < TemporarySlots; ++i)
    if (temporary_used[i]) unlink(temporary_names[i]);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

bool Fail(OutputFile& out, int error) {
  if (out.error.empty()) out.error = out.path + ": " + std::strerror(error ? error : EIO);
  return false;
}

bool SendAll(OutputFile& out, const char* data, size_t size) {
  while (size > 0) {
    ssize_t sent = write(out.fd, data, size);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return Fail(out, errno);
    }
    if (sent == 0) return Fail(out, ENOSPC);
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

void PrepareOutputSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, RemoveTemporariesAndStop);
}

bool OpenOutput(const std::string& path, OutputFile& out) {
  out = OutputFile{};
  out.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return Fail(out, EISDIR);
    out.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) return Fail(out, errno);
    out.in_place = true;
  } else {
    if (!BeginReplacement(path, out.replacement)) return Fail(out, errno);
    out.fd = out.replacement.fd;
    RememberTemporary(out.replacement.temp);
  }
  out.buffer.resize(BufferBytes);
  return true;
}

bool WriteOutput(OutputFile& out, const void* data, size_t size) {
  if (!out.error.empty()) return false;
  out.written += size;
  const char* bytes = static_cast<const char*>(data);
  if (out.used + size <= out.buffer.size()) {
    std::memcpy(out.buffer.data() + out.used, bytes, size);
    out.used += size;
    return true;
  }
  if (!FlushOutput(out)) return false;
  if (size >= out.buffer.size()) return SendAll(out, bytes, size);
  std::memcpy(out.buffer.data(), bytes, size);
  out.used = size;
  return true;
}

bool FlushOutput(OutputFile& out) {
  if (!out.error.empty()) return false;
  size_t used = out.used;
  out.used = 0;
  return SendAll(out, out.buffer.data(), used);
}

bool CommitOutput(OutputFile& out) {
  bool ok = FlushOutput(out);
  if (out.in_place) {
    if (close(out.fd) != 0 && ok) ok = Fail(out, errno);
    out.fd = -1;
    return ok;
  }
  std::string temp = out.replacement.temp;
  if (!ok) {
    AbandonOutput(out);
    return false;
  }
  if (!CommitReplacement(out.replacement)) ok = Fail(out, errno);
  out.fd = -1;
  ForgetTemporary(temp);
  return ok;
}

void AbandonOutput(OutputFile& out) {
  if (out.in_place) {
    if (out.fd >= 0) close(out.fd);
  } else {
    std::string temp = out.replacement.temp;
    AbandonReplacement(out.replacement);
    ForgetTemporary(temp);
  }
  out.fd = -1;
}
