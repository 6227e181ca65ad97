#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool BeginReplacement(const std::string& target, ReplacementFile& file) {
  file = ReplacementFile{};
  file.target = target;
  std::string pattern = FolderOf(target) + "." + BaseOf(target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  file.temp = name.data();
  file.fd = fd;
  if (fchmod(fd, NewFileMode()) != 0 || !(file.stream = fdopen(fd, "wb"))) {
    AbandonReplacement(file);
    return false;
  }
  return true;
}

bool CommitReplacement(ReplacementFile& file) {
  if (file.temp.empty()) {
    errno = EBADF;
    return false;
  }
  bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
  int saved = errno;
  if (std::fclose(file.stream) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  file.stream = nullptr;
  file.fd = -1;
  if (ok && std::rename(file.temp.c_str(), file.target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(file.temp.c_str());
    errno = saved ? saved : EIO;
  }
  file.temp.clear();
  return ok;
}

void AbandonReplacement(ReplacementFile& file) {
  int saved = errno;
  if (file.stream)
    std::fclose(file.stream);
  else if (file.fd >= 0)
    close(file.fd);
  file.stream = nullptr;
  file.fd = -1;
  if (!file.temp.empty()) unlink(file.temp.c_str());
  file.temp.clear();
  errno = saved;
}
