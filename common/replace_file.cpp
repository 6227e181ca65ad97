#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Flushes and closes the temporary's stream (if still open); gives false with errno set
// when that fails.
bool CloseTemporary(ReplacementFile& file) {
  if (!file.stream) return true;
  bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
  int saved = errno;
  if (std::fclose(file.stream) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  file.stream = nullptr;
  file.fd = -1;
  if (!ok) errno = saved ? saved : EIO;
  return ok;
}

// Gives the temporary the target's name unless a file has it: a hard link, which the
// system refuses when the name is taken (then the temporary's own name is removed). On a
// file system without hard links, a rename once no file is seen under the name.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Removes the temporary after a failed commit; errno is set to the failure's.
bool FailCommit(ReplacementFile& file, int error) {
  unlink(file.temp.c_str());
  file.temp.clear();
  errno = error ? error : EIO;
  return false;
}

// The first half of either commit: the temporary closed, or false (errno set) with it removed.
bool CloseForCommit(ReplacementFile& file) {
  if (file.temp.empty()) {
    errno = EBADF;
    return false;
  }
  return CloseTemporary(file) || FailCommit(file, errno);
}

}  // namespace

bool BeginReplacement(const std::string& target, ReplacementFile& file) {
  file = ReplacementFile{};
  file.target = target;
  // The name is made in place, so no allocation can fail once the file exists.
  file.temp = FolderOf(target) + "." + BaseOf(target) + ".XXXXXX";
  int fd = mkstemp(file.temp.data());
  if (fd < 0) {
    file.temp.clear();
    return false;
  }
  file.fd = fd;
  if (fchmod(fd, NewFileMode()) != 0 || !(file.stream = fdopen(fd, "wb"))) {
    AbandonReplacement(file);
    return false;
  }
  return true;
}

bool CommitReplacement(ReplacementFile& file) {
  if (!CloseForCommit(file)) return false;
  if (std::rename(file.temp.c_str(), file.target.c_str()) != 0) return FailCommit(file, errno);
  file.temp.clear();
  return true;
}

bool CommitNewFile(ReplacementFile& file) {
  if (!CloseForCommit(file)) return false;
  if (!RenameWithoutReplacing(file.temp, file.target)) {
    if (errno == EEXIST) return false;  // the temporary stays for another name
    return FailCommit(file, errno);
  }
  file.temp.clear();
  return true;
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
