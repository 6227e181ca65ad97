#include "progress_line.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MostWidth = 64;
constexpr auto FirstDelay = std::chrono::seconds(1);

struct LineState {
  ProgressPlace place = ProgressPlace::OwnLine;
  int width = 0;
  std::chrono::milliseconds repaint{0};
  bool active = false;
  bool drawn = false;
  Clock::time_point start;
  Clock::time_point last_draw;
};

LineState line;

// What erases the line, for EndProgressLine and the signal handler alike.
char erase_text[3 * MostWidth];
std::size_t erase_size = 0;
std::atomic<bool> erase_needed{false};

void WriteAllToStderr(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool ProgressTerminal() { return isatty(STDERR_FILENO) == 1; }

void BeginProgressLine(ProgressPlace place, int width, std::chrono::milliseconds repaint) {
  EndProgressLine();
  line.place = place;
  line.width = width < 0 ? 0 : width > MostWidth ? MostWidth : width;
  line.repaint = repaint;
  if (place == ProgressPlace::AfterText) {
    // Back over the text, blanks, back again.
    const std::size_t w = static_cast<std::size_t>(line.width);
    std::memset(erase_text, '\b', w);
    std::memset(erase_text + w, ' ', w);
    std::memset(erase_text + 2 * w, '\b', w);
    erase_size = 3 * w;
  } else {
    std::memcpy(erase_text, "\r\033[K", 4);
    erase_size = 4;
  }
  line.active = true;
  line.start = Clock::now();
}

bool ProgressLineDue() {
  if (!line.active) return false;
  const Clock::time_point now = Clock::now();
  if (now - line.start < FirstDelay) return false;
  return !line.drawn || now - line.last_draw >= line.repaint;
}

void DrawProgressLine(std::string_view text) {
  if (!line.active) return;
  std::string_view shown = text;
  if (line.place == ProgressPlace::OwnLine) {
    std::string painted = "\r";
    painted.append(shown);
    painted.append("\033[K");
    erase_needed.store(true);
    WriteAllToStderr(painted.data(), painted.size());
  } else {
    const std::size_t w = static_cast<std::size_t>(line.width);
    char painted[2 * MostWidth];
    std::size_t length = 0;
    if (line.drawn) {
      std::memset(painted, '\b', w);
      length = w;
    }
    if (shown.size() > w) shown = shown.substr(0, w);
    std::memcpy(painted + length, shown.data(), shown.size());
    std::memset(painted + length + shown.size(), ' ', w - shown.size());
    length += w;
    erase_needed.store(true);
    WriteAllToStderr(painted, length);
  }
  line.drawn = true;
  line.last_draw = Clock::now();
}

void EndProgressLine() {
  if (line.drawn) {
    erase_needed.store(false);
    WriteAllToStderr(erase_text, erase_size);
  }
  line.drawn = false;
  line.active = false;
}

void EraseProgressLineFromSignal() {
  if (erase_needed.exchange(false)) WriteAllToStderr(erase_text, erase_size);
}
