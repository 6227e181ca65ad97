// landgen's rules for its output file, around the shared temporary-then-rename helper.
#include "output_target.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "progress.h"
#include "reserve_blocks.h"

namespace {

// The temporary that a terminating signal must remove; nullptr when there is none. The
// text is never freed while it is set, so the handler may read it at any moment.
std::atomic<char*> pending_temporary{nullptr};

// A file written in place whose reserved blocks past its end a terminating signal must
// give back; -1 when there is none.
std::atomic<int> pending_trim{-1};

// The signals by which a user, a terminal or a job control ends a program (Ctrl+C,
// Ctrl+\, kill, a closed terminal). SIGALRM and SIGUSR1/2 are left to whoever set them up
// (a program that embeds the run may use them for its own timers).
constexpr int TerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Gives back the blocks reserved past the end of the file: a truncation to its own size
// drops them (fstat and ftruncate may be called from a signal handler).
bool TrimToSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  while (ftruncate(fd, st.st_size) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void RemoveTemporaryAndRaise(int signal_number) {
  const int saved = errno;
  char* temp = pending_temporary.exchange(nullptr);
  if (temp != nullptr) unlink(temp);
  const int trim = pending_trim.exchange(-1);
  if (trim >= 0) TrimToSize(trim);
  errno = saved;
  EraseProgressFromSignal();
  // The handler was reset to the default on entry: once it returns, the signal raised
  // here ends the program as it would have without the handler.
  raise(signal_number);
}

// Installed once, for the signals that are not ignored (a run under nohup keeps ignoring
// SIGHUP).
void CatchTerminatingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : TerminatingSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = RemoveTemporaryAndRaise;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    sigaction(s, &act, nullptr);
  }
}

// Holds the terminating signals back while the temporary is made or renamed, so that the
// name the handler removes is always the one that exists.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : TerminatingSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &old);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

void SetPendingTemporary(const std::string& temp) {
  char* copy = temp.empty() ? nullptr : strdup(temp.c_str());
  std::free(pending_temporary.exchange(copy));
}

bool IsCallersDescriptor(const std::string& name) {
  return name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0;
}

// The file a chain of symbolic links leads to (the name itself when it is no link), and
// whether that file exists (st describes it then). False with errno when the chain cannot
// be followed.
bool FollowLinks(const std::string& name, std::string& path, bool& exists, struct stat& st) {
  path = name;
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string to(link.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return false;
}

// Only a regular file has blocks to reserve.
void NoteWhetherReservable(OutputTarget& target) {
  struct stat st;
  target.reservable = fstat(target.fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenInPlace(const std::string& name, OutputTarget& target) {
  target.in_place = true;
  target.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (target.fd < 0) return false;
  NoteWhetherReservable(target);
  return true;
}

// Gives back what is reserved past the end of the file and closes it (in place), with the
// signals held so that the handler never trims a descriptor that has been closed. False
// with errno when the trim or the close fails.
bool TrimAndCloseInPlace(OutputTarget& target) {
  SignalsHeld held;
  bool ok = !target.reserved || TrimToSize(target.fd);
  int error = errno;
  pending_trim.store(-1);
  if (::close(target.fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  target.fd = -1;
  errno = error;
  return ok;
}

}  // namespace

bool OpenOutputTarget(const std::string& name, OutputTarget& target) {
  target = OutputTarget{};
  if (IsCallersDescriptor(name)) return OpenInPlace(name, target);
  std::string path;
  bool exists = false;
  struct stat st;
  if (!FollowLinks(name, path, exists, st)) return OpenInPlace(name, target);
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return OpenInPlace(name, target);
  // A file that may not be written is not replaced either.
  if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;

  CatchTerminatingSignals();
  {
    SignalsHeld held;
    if (!BeginReplacement(path, target.replacement)) {
      if (exists) return OpenInPlace(name, target);
      return false;
    }
    SetPendingTemporary(target.replacement.temp);
  }
  target.in_place = false;
  target.fd = target.replacement.fd;
  target.reservable = true;
  if (exists) {
    {
      // The old file's cached pages are let go first: kept while the new file is written
      // beside it, they made the kernel reclaim memory under the writer (a -i12 run over an
      // older file took 11 to 14 s instead of 5).
      const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (old >= 0) {
        posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
        ::close(old);
      }
    }
    // The owner can only be kept by a privileged run; the mode bits always are.
    if (st.st_uid != geteuid() || st.st_gid != getegid())
      (void)fchown(target.fd, st.st_uid, st.st_gid);
    if (fchmod(target.fd, st.st_mode & 07777) != 0) {
      const int error = errno;
      AbandonOutputTarget(target);
      errno = error;
      return false;
    }
  }
  return true;
}

// Blocks reserved in steps of as much again as the file will hold, from 4 MiB (a file of
// a megabyte or less is not reserved at all) to 256 MiB.
void ReserveOutputSpace(OutputTarget& target, uint64_t end) {
  constexpr uint64_t Unreserved = uint64_t{1} << 20;
  constexpr uint64_t LeastStep = uint64_t{4} << 20;
  constexpr uint64_t MostStep = uint64_t{256} << 20;
  if (!target.reservable || end <= target.reserved_end || end <= Unreserved) return;
  uint64_t step = end < LeastStep ? LeastStep : end > MostStep ? MostStep : end;
  const uint64_t from = target.reserved_end;
  const uint64_t to = end + step;
  target.reserved = true;
  if (target.in_place) {
    CatchTerminatingSignals();
    pending_trim.store(target.fd);
  }
  if (!ReserveFileBlocks(target.fd, from, to - from)) {
    // No room, not supported here, beyond a limit, interrupted: go on without.
    target.reservable = false;
    return;
  }
  target.reserved_end = to;
}

bool CommitOutputTarget(OutputTarget& target) {
  if (target.fd < 0) {
    errno = EBADF;
    return false;
  }
  if (target.in_place) return TrimAndCloseInPlace(target);
  target.fd = -1;
  SignalsHeld held;
  bool ok = !target.reserved || TrimToSize(target.replacement.fd);
  if (ok) {
    ok = CommitReplacement(target.replacement);
  } else {
    AbandonReplacement(target.replacement);
  }
  const int error = errno;
  SetPendingTemporary("");
  errno = error;
  return ok;
}

void AbandonOutputTarget(OutputTarget& target) {
  const int error = errno;
  if (target.in_place) {
    if (target.fd >= 0) TrimAndCloseInPlace(target);
  } else if (target.fd >= 0) {
    // Removing the temporary gives back its blocks, reserved ones too.
    SignalsHeld held;
    AbandonReplacement(target.replacement);
    SetPendingTemporary("");
  }
  target.fd = -1;
  errno = error;
}
