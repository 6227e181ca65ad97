// The progress line by steps (progress_line.h, a line of its own): the step under way and
// its share done, redrawn by a thread of its own ten times a second.
#include "step_progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "progress_line.h"
#include "terminal_text.h"

namespace {

struct ProgressState {
  std::mutex lock;
  std::condition_variable wake;
  std::thread display;
  bool running = false;
  std::string program;
  std::string step;
  std::chrono::steady_clock::time_point step_start;
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> done{0};
  std::atomic<void (*)(uint64_t, uint64_t)> listener{nullptr};
  std::atomic<void (*)(const std::string&, uint64_t)> step_listener{nullptr};
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

void ShowProgress(ProgressState& s) {
  std::string line;
  std::chrono::steady_clock::time_point start;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    line = s.program + ": " + EscapeControlBytes(s.step);  // the step names a file
    start = s.step_start;
  }
  uint64_t total = s.total, done = std::min<uint64_t>(s.done, s.total);
  if (total > 0) {
    char percent[48];
    std::snprintf(percent, sizeof percent, " %3u%%", static_cast<unsigned>(done * 100 / total));
    line += percent;
    // The time left, at the pace so far.
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done > 0 && done < total && spent >= 1) {
      std::snprintf(percent, sizeof percent, ", about %.0f s left", spent * double(total - done) / double(done));
      line += percent;
    }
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
    hold.unlock();
    try {
      ShowProgress(s);
    } catch (const std::bad_alloc&) {
      // no memory for the line this time; the next redraw tries again
    }
    hold.lock();
  }
}

}  // namespace

void StartProgress(const char* program) {
  ProgressState& s = State();
  if (s.running || !ProgressTerminal()) return;
  s.program = program;
  BeginProgressLine(ProgressPlace::OwnLine, 0, std::chrono::milliseconds(0));
  s.running = true;
  try {
    s.display = std::thread(RunDisplay);
  } catch (const std::system_error&) {
    s.running = false;  // no thread for it: the run goes on without the display
  }
}

void SetProgressStep(const std::string& what, uint64_t total) {
  ProgressState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.step = what;
    s.step_start = std::chrono::steady_clock::now();
    s.done = 0;
    s.total = total;
  }
  if (auto begun = s.step_listener.load()) begun(what, total);
}

void AddProgress(uint64_t done) {
  ProgressState& s = State();
  const uint64_t now = s.done += done;
  if (auto listen = s.listener.load()) listen(now, s.total);
}

void SetProgressListener(void (*listen)(uint64_t done, uint64_t total)) { State().listener = listen; }

void SetProgressStepListener(void (*begun)(const std::string& what, uint64_t total)) {
  State().step_listener = begun;
}

void StopProgress() {
  ProgressState& s = State();
  if (!s.running) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.running = false;
  }
  s.wake.notify_all();
  s.display.join();
  EndProgressLine();
}
