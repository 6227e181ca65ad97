// landview in a window: the viewer's main routine on the emulated PC, its display shown
// and its keyboard fed through SDL, one pass per 70 Hz refresh.
//
// LANDVIEW_STATS=1 prints, when the viewer ends, one line on standard error:
//   landview: N passes in S s, R per second
// N the passes of the main loop (pages flipped), S the seconds from the mode set's page
// to the end of the viewer (two decimals), R = N / S (one decimal).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host_pacing.h"
#include "landview.h"
#include "pc_host.h"
#include "pc_scan_codes.h"
#include "sdl_window.h"

namespace {

// Sleeps until the next tick (no busy-wait).
void WaitForNextTick(Pacer& pacer) {
  PaceClock::time_point now = PaceClock::now();
  PaceClock::time_point tick = NextTick(pacer, now);
  if (tick > now) std::this_thread::sleep_until(tick);
}

volatile std::sig_atomic_t stop_signal_taken = 0;

void TakeStopSignal(int) { stop_signal_taken = 1; }

struct SdlHost {
  SdlWindow window;
  Pacer pacer;
  long pages_shown;           // SetModeX's page, then one per pass
  PaceClock::time_point first_page;
  bool ending;                // window closed or stop signal: Escape is being fed
};

SdlHost host;

// Called each time the PC puts a page on show: once when the mode is set, then once per
// pass of the main loop, with interrupts disabled (scan codes fed here are taken by the
// keyboard routine as soon as the loop enables them again).
void ShowPage(Pc& shown_pc, void* user) {
  SdlHost& h = *static_cast<SdlHost*>(user);
  ShowDisplay(h.window, shown_pc);
  TakeWindowEvents(h.window, shown_pc);
  if (h.window.close_requested || stop_signal_taken) h.ending = true;
  // Ending is a press of Escape, the viewer's own way out. It is fed at every page from
  // then on, so that one fed before the viewer's keyboard routine took over is not lost.
  if (h.ending) {
    PcFeedScanCode(shown_pc, ScanEscape);
    PcFeedScanCode(shown_pc, PcBreakCode(ScanEscape));
  }
  WaitForNextTick(h.pacer);
  if (h.pages_shown++ == 0) h.first_page = h.pacer.tick;
}

void InstallStopHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = TakeStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StatsWanted() {
  const char* setting = std::getenv("LANDVIEW_STATS");
  return setting && std::strcmp(setting, "1") == 0;
}

void PrintStats(const SdlHost& h, PaceClock::time_point end) {
  long passes = h.pages_shown > 0 ? h.pages_shown - 1 : 0;
  double seconds = h.pages_shown > 0 ? std::chrono::duration<double>(end - h.first_page).count() : 0.0;
  double rate = seconds > 0 ? double(passes) / seconds : 0.0;
  std::fprintf(stderr, "landview: %ld passes in %.2f s, %.1f per second\n", passes, seconds, rate);
}

}  // namespace

int main() {
  std::string error;
  if (!OpenSdlWindow(host.window, error)) {
    std::fprintf(stderr,
                 "landview: no display to open a window on (%s); landview-capture records a flight without one\n",
                 error.c_str());
    return 1;
  }
  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  PcSetPageShownHook(*pc, ShowPage, &host);
  InstallStopHandlers();

  LandviewMain(*pc);

  PaceClock::time_point end = PaceClock::now();
  CloseSdlWindow(host.window);
  if (StatsWanted()) PrintStats(host, end);
  return 0;
}
