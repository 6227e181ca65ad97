// landexport's progress line (common/progress_line.h, a line of its own): the step under
// way and its share done, redrawn by a thread of its own ten times a second.
#include "step_progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "progress_line.h"

namespace {

// The lock guards step. The counts are atomic, so AddProgress can run without it. A started
// display must be joined before this state is destroyed, or std::thread ends the program.
struct ProgressState {
  std::mutex lock;
  std::condition_variable wake;
  std::thread display;
  bool running = false;
  std::string step;
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> done{0};
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

void ShowProgress(ProgressState& s) {
  std::string line;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    line = "landexport: " + s.step;
  }
  // Read outside the lock, so a step may change in between; the cap at total keeps the share
  // within 100%. It rounds down: 3 of 8 gives 37%. A total of 0 shows the name alone.
  uint64_t total = s.total, done = s.done;
  if (total > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3u%%",
                  static_cast<unsigned>(std::min<uint64_t>(done, total) * 100 / total));
    line += percent;
  }
  DrawProgressLine(line);
}

void RunDisplay() {
  ProgressState& s = State();
  std::unique_lock<std::mutex> hold(s.lock);
  while (s.running) {
    s.wake.wait_for(hold, std::chrono::milliseconds(100));
    if (!s.running) break;
    if (!ProgressLineDue()) continue;
    // ShowProgress takes this lock itself, and a std::mutex cannot be locked twice by one thread.
    // A stop signalled while drawing is seen by the loop condition.
    hold.unlock();
    ShowProgress(s);
    hold.lock();
  }
}

}  // namespace

void StartProgress() {
  ProgressState& s = State();
  if (s.running || !ProgressTerminal()) return;
  BeginProgressLine(ProgressPlace::OwnLine, 0, std::chrono::milliseconds(0));
  // Set before the thread starts, or RunDisplay could find it false and end at once.
  s.running = true;
  s.display = std::thread(RunDisplay);
}

void SetProgressStep(const std::string& what, uint64_t total) {
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.step = what;
  s.done = 0;
  s.total = total;
}

void AddProgress(uint64_t done) { State().done += done; }

void StopProgress() {
  ProgressState& s = State();
  if (!s.running) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.running = false;
  }
  s.wake.notify_all();
  // Joined with the lock released, as the display needs it to leave its wait, and before
  // EndProgressLine, so that no redraw follows.
  s.display.join();
  EndProgressLine();
}
