#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t BufferBytes = size_t{1} << 20;

bool Fail(OutputFile& out, int error) {
  if (out.error.empty()) out.error = out.path + ": " + std::strerror(error ? error : EIO);
  return false;
}

bool SendAll(OutputFile& out, const char* data, size_t size) {
  while (size > 0) {
    ssize_t sent = write(out.target.fd, data, size);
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

bool OpenOutput(const std::string& path, OutputFile& out) {
  AbandonOutput(out);
  out = OutputFile{};
  out.path = path;
  if (!OpenOutputTarget(path, out.target)) return Fail(out, errno);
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
  if (!FlushOutput(out)) {
    AbandonOutput(out);
    return false;
  }
  return CommitOutputTarget(out.target) || Fail(out, errno);
}

void AbandonOutput(OutputFile& out) { AbandonOutputTarget(out.target); }

OutputSet::~OutputSet() {
  for (OutputFile& f : files) AbandonOutput(f);
}

OutputFile* AddOutputFile(OutputSet& set, const std::string& path, std::string& why) {
  OutputFile& file = set.files.emplace_back();
  if (!OpenOutput(path, file)) {
    why = file.error;
    set.files.pop_back();
    return nullptr;
  }
  return &file;
}

bool CommitOutputs(OutputSet& set, std::string& why) {
  for (OutputFile& f : set.files)
    if (!CommitOutput(f)) {
      why = f.error;
      return false;  // the rest are abandoned with the set
    }
  return true;
}
