// The progress display of a long write, drawn with backspaces and blanks only, so it
// works on any terminal and never moves left of where it began.
#include "write_progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Every text is padded to this width, so a repaint covers exactly the columns drawn before.
constexpr int TextWidth = 28;
constexpr int BoxWidth = 43;  // the WAIT box the display follows on a shared terminal
constexpr auto FirstDelay = std::chrono::seconds(1);
constexpr auto RepaintInterval = std::chrono::milliseconds(200);

struct ProgressState {
  bool active = false;
  bool drawn = false;
  Clock::time_point start;
  Clock::time_point last_draw;
  uint64_t start_bytes = 0;  // written before the step; not counted in its rate
};

ProgressState state;

// Erasing text for the signal handler: back over the text, blanks, back again.
char erase_text[3 * TextWidth];
std::atomic<bool> erase_needed{false};

void WriteAllToStderr(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Whether a display may be drawn at all: standard error a terminal, wide enough for the
// display where it stands.
bool DisplayFits() {
  static const bool fits = [] {
    if (isatty(STDERR_FILENO) != 1) return false;
    int column = 0;
    struct stat out, err;
    if (isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &out) == 0 &&
        fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev)
      column = BoxWidth;
    struct winsize size;
    int width = 80;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    // The last column is left free: writing into it would leave the cursor waiting to wrap.
    return column + TextWidth < width;
  }();
  return fits;
}

// "1.52 GB", "812.3 MB": decimal units.
void FormatBytes(char* out, std::size_t size, double bytes) {
  if (bytes >= 1e9)
    std::snprintf(out, size, "%.2f GB", bytes / 1e9);
  else
    std::snprintf(out, size, "%.1f MB", bytes / 1e6);
}

void Draw(uint64_t done, uint64_t total, uint64_t bytes, Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - state.start).count();
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  char written[16], rate[16];
  FormatBytes(written, sizeof written, static_cast<double>(bytes));
  FormatBytes(rate, sizeof rate,
              seconds > 0 ? static_cast<double>(bytes - state.start_bytes) / seconds : 0.0);
  char text[64];
  std::snprintf(text, sizeof text, " %3u%% %9s %9s/s", percent, written, rate);
  char line[3 * TextWidth];
  std::size_t length = 0;
  if (state.drawn) {
    std::memset(line, '\b', TextWidth);
    length = TextWidth;
  }
  std::size_t text_length = std::strlen(text);
  if (text_length > TextWidth) text_length = TextWidth;
  std::memcpy(line + length, text, text_length);
  std::memset(line + length + text_length, ' ', TextWidth - text_length);
  length += TextWidth;
  erase_needed.store(true);
  WriteAllToStderr(line, length);
  state.drawn = true;
  state.last_draw = now;
}

}  // namespace

void BeginProgress(uint64_t bytes) {
  EndProgress();
  std::memset(erase_text, '\b', TextWidth);
  std::memset(erase_text + TextWidth, ' ', TextWidth);
  std::memset(erase_text + 2 * TextWidth, '\b', TextWidth);
  state.active = DisplayFits();
  state.start = Clock::now();
  state.start_bytes = bytes;
}

void ShowProgress(uint64_t done, uint64_t total, uint64_t bytes) {
  if (!state.active) return;
  const Clock::time_point now = Clock::now();
  if (now - state.start < FirstDelay) return;
  if (state.drawn && now - state.last_draw < RepaintInterval) return;
  Draw(done, total, bytes, now);
}

void EndProgress() {
  if (state.drawn) {
    erase_needed.store(false);
    WriteAllToStderr(erase_text, sizeof erase_text);
  }
  state.drawn = false;
  state.active = false;
}

void EraseProgressFromSignal() {
  if (erase_needed.exchange(false)) WriteAllToStderr(erase_text, sizeof erase_text);
}
