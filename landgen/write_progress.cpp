// landgen's progress display of a long write, through the one progress line of the
// programs (common/progress_line.h), standing after the step's WAIT box.
#include "write_progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "progress_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every text is padded to this width, so a repaint covers exactly the columns drawn before.
constexpr int TextWidth = 28;
constexpr int BoxWidth = 43;  // the WAIT box the display follows on a shared terminal
constexpr auto RepaintInterval = std::chrono::milliseconds(200);

Clock::time_point step_start;
uint64_t start_bytes = 0;  // written before the step; not counted in its rate

// Whether a display may be drawn at all: standard error a terminal, wide enough for the
// display where it stands.
bool DisplayFits() {
  static const bool fits = [] {
    if (!ProgressTerminal()) return false;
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

}  // namespace

void BeginProgress(uint64_t bytes) {
  EndProgress();
  if (DisplayFits()) BeginProgressLine(ProgressPlace::AfterText, TextWidth, RepaintInterval);
  step_start = Clock::now();
  start_bytes = bytes;
}

void ShowProgress(uint64_t done, uint64_t total, uint64_t bytes) {
  if (!ProgressLineDue()) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - step_start).count();
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  char written[16], rate[16];
  FormatBytes(written, sizeof written, static_cast<double>(bytes));
  FormatBytes(rate, sizeof rate, seconds > 0 ? static_cast<double>(bytes - start_bytes) / seconds : 0.0);
  char text[64];
  std::snprintf(text, sizeof text, " %3u%% %9s %9s/s", percent, written, rate);
  DrawProgressLine(text);
}

void EndProgress() { EndProgressLine(); }

void EraseProgressFromSignal() { EraseProgressLineFromSignal(); }
