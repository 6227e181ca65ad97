// landview in a window: the viewer's main routine on the emulated PC, its display shown
// and its keyboard fed through SDL, one pass per 70 Hz refresh.
//
//   landview [--fullscreen] [MAP]
//
// MAP (an include file, a grayscale PNG height map or a landgen scene) is read before the
// window opens and flown over instead of the map built in. The window's own keys (F12 screenshot, F11 and
// Alt+Enter fullscreen) never reach the PC. Status: 0 the viewer ended; 1 no display, or
// MAP cannot be read, or memory ran out (one line, "landview: MAP: not enough memory", or
// without MAP "landview: not enough memory"); 2 bad arguments. A screenshot that cannot be
// made, for memory or any other reason, is said on one line and the flight goes on.
//
// The window's title names the map and the keys in short; for the first five seconds it
// says to turn first (the flight starts facing the map's edge), which is also said once on
// standard error as the window opens.
//
// LANDVIEW_STATS=1 prints, when the viewer ends, one line on standard error:
//   landview: N passes in S s, R per second
// N the passes of the main loop (pages flipped), S the seconds from the mode set's page
// to the end of the viewer (two decimals), R = N / S (one decimal).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "host_pacing.h"
#include "terminal_text.h"
#include "landview.h"
#include "map_image.h"
#include "pc_host.h"
#include "pc_scan_codes.h"
#include "screenshot.h"
#include "sdl_window.h"

namespace {

const char* const Usage = "usage: landview [--fullscreen] [MAP]";

const char* const Help =
    "Flies over a landscape in a window: the map built in, or MAP, a height-map include\n"
    "file (as landgen -t1 writes it), a grayscale PNG height map of any size or a landgen\n"
    ".ASC scene (flown as the PNG landexport makes of it).\n"
    "\n"
    "Options:\n"
    "  --fullscreen  start at the desktop's size\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Keys:\n"
    "  Up, Down (keypad 8, 2)      faster forward, backward\n"
    "  Left, Right (keypad 4, 6)   turn left, right\n"
    "  Keypad 5                    stop turning\n"
    "  Space                       raise the water, then lower it\n"
    "  Escape                      end\n"
    "  F12                         save a screenshot here (landview-0001.png, ...)\n"
    "  Alt+Enter, F11              fullscreen on and off\n";

struct Arguments {
  std::string map;  // empty: the map built in
  bool fullscreen = false;
};

[[noreturn]] void RefuseArguments(const std::string& reason) {
  std::fprintf(stderr, "landview: %s\n%s\n", EscapeControlBytes(reason).c_str(), Usage);
  std::exit(2);
}

[[noreturn]] void PrintAndExit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

Arguments ReadArguments(int argc, char** argv) {
  Arguments a;
  bool have_map = false, options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--help") PrintAndExit(std::string(Usage) + "\n" + Help);
      if (arg == "--version") PrintAndExit(std::string("landview ") + OROGENA_VERSION + "\n");
      if (arg == "--fullscreen") a.fullscreen = true;
      else if (arg == "--") options_done = true;
      else RefuseArguments("unknown option '" + arg + "'");
    } else {
      if (have_map) RefuseArguments("more than one map: '" + a.map + "' and '" + arg + "'");
      if (arg.empty()) RefuseArguments("the map's name is empty");
      a.map = arg;
      have_map = true;
    }
  }
  return a;
}

// "landview", or "landview: NAME" with the map's file name.
std::string WindowName(const std::string& map) {
  if (map.empty()) return "landview";
  size_t slash = map.rfind('/');
  return "landview: " + (slash == std::string::npos ? map : map.substr(slash + 1));
}

// The window's title names the map and the keys in short. For the first seconds of the
// flight it says to turn first instead: the observer starts in the map's corner facing its
// edge, where Up alone shows nothing new. The hint is the window's, never the picture's.
const char* const KeysInShort = "arrows fly \u00b7 Space water \u00b7 F12 shot \u00b7 Esc quits";
const char* const TurnFirst = "turn with Left or Right first: you start facing the map's edge";
const long TurnFirstPages = 5 * 70;  // five seconds of passes at 70 Hz

std::string WindowTitle(const std::string& map, bool turn_first) {
  return WindowName(map) + " \u00b7 " + (turn_first ? TurnFirst : KeysInShort);
}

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
  int next_screenshot;        // the number the next screenshot's name tries first
  std::string keys_title;     // the title once the hint to turn first is over
};

SdlHost host;

// Saves the picture the window shows (black in text mode) and says where, or why not.
void SaveShownPicture(const Pc& pc, SdlHost& h) {
  static uint8_t rgb[64000 * 3];
  if (PcInGraphicsMode(pc))
    PcReadShownRgb(pc, rgb);
  else
    std::memset(rgb, 0, sizeof rgb);
  std::string name, fault;
  if (SaveScreenshot("", rgb, h.next_screenshot, name, fault))
    std::fprintf(stderr, "landview: screenshot %s\n", name.c_str());
  else
    std::fprintf(stderr, "landview: %s\n", EscapeControlBytes(fault).c_str());
}

// Called each time the PC puts a page on show: once when the mode is set, then once per
// pass of the main loop, with interrupts disabled (scan codes fed here are taken by the
// keyboard routine as soon as the loop enables them again).
void ShowPage(Pc& shown_pc, void* user) {
  SdlHost& h = *static_cast<SdlHost*>(user);
  ShowDisplay(h.window, shown_pc);
  TakeWindowEvents(h.window, shown_pc);
  for (; h.window.screenshots_wanted > 0; --h.window.screenshots_wanted) SaveShownPicture(shown_pc, h);
  if (h.window.close_requested || stop_signal_taken) h.ending = true;
  // Ending is a press of Escape, the viewer's own way out. It is fed at every page from
  // then on, so that one fed before the viewer's keyboard routine took over is not lost.
  if (h.ending) PcTapKey(shown_pc, ScanEscape);
  WaitForNextTick(h.pacer);
  if (h.pages_shown++ == 0) h.first_page = h.pacer.tick;
  if (h.pages_shown == TurnFirstPages) SDL_SetWindowTitle(h.window.window, h.keys_title.c_str());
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

// The line for memory that ran out; gives the status, 1.
int SayNotEnoughMemory(const std::string& memory_line) {
  std::fputs(memory_line.empty() ? "landview: not enough memory\n" : memory_line.c_str(), stderr);
  return 1;
}

// The run itself; gives the exit status. Memory that runs out outside a screenshot is
// thrown as std::bad_alloc for main.
int Fly(int argc, char** argv, std::string& memory_line) {
  Arguments arguments = ReadArguments(argc, argv);
  if (!arguments.map.empty()) memory_line = "landview: " + EscapeControlBytes(arguments.map) + ": not enough memory\n";
  static uint8_t map[MapIncludeValues];
  if (!arguments.map.empty()) {
    MapIncludeFault fault;
    if (!ReadMapFile(arguments.map, map, fault)) {
      std::fprintf(stderr, "landview: %s\n", EscapeControlBytes(DescribeMapFault(arguments.map, fault)).c_str());
      return 1;
    }
  }
  std::string error;
  if (!OpenSdlWindow(host.window, WindowTitle(arguments.map, true), arguments.fullscreen, error)) {
    if (error == SdlOutOfMemory) return SayNotEnoughMemory(memory_line);
    std::fprintf(stderr,
                 "landview: no display to open a window on (%s); landview-capture records a flight without one\n",
                 error.c_str());
    return 1;
  }
  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  if (!arguments.map.empty()) UseHeightMap(map);
  host.next_screenshot = 1;
  host.keys_title = WindowTitle(arguments.map, false);
  std::fprintf(stderr, "landview: %s\n", TurnFirst);
  PcSetPageShownHook(*pc, ShowPage, &host);
  InstallStopHandlers();

  LandviewMain(*pc);

  PaceClock::time_point end = PaceClock::now();
  CloseSdlWindow(host.window);
  if (StatsWanted()) PrintStats(host, end);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string memory_line;  // the line naming the map, made before it is needed
  try {
    return Fly(argc, argv, memory_line);
  } catch (const std::bad_alloc&) {
    CloseSdlWindow(host.window);
    return SayNotEnoughMemory(memory_line);
  }
}
