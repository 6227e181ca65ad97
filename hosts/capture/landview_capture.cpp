// landview-capture: runs the viewer on the emulated PC with scripted keys and writes what
// the display shows after every pass of its main loop.
//
// This is also the template for a new host (a browser page, another window system): copy
// its shape, not its code. A host includes only pc_host.h, pc_scan_codes.h and landview.h;
// it makes and powers on a PC, resets the viewer's state, sets the page-shown hook, and
// runs LandviewMain, which returns when the viewer ends. Everything else happens in the
// hook: read the shown frame (PcReadShownRgb, or PcReadShownFrame and PcReadShownPalette),
// present it, pace if the host wants real time, and feed the keys as set-1 scan codes
// (PcFeedScanCode). PcGuestKeyboardInstalled tells the mode set's page from the loop's.
//
//   landview-capture --keys SCRIPT (--out DIR [--raw] | --gif FILE.gif) [--map MAP]
//
// The page-shown hook drives everything. Once the viewer's keyboard routine is installed
// (PcGuestKeyboardInstalled), hook call j is the page flip of pass j:
// the display then shows what it shows at the end of pass j, so frame j is captured there;
// then the key changes of pass j are fed (they reach the viewer when the flip enables
// interrupts again, before pass j reads the keys). At the last pass of the script Escape is
// also tapped, so the loop ends at the start of the next pass and exactly as many frames as
// the script has passes are written (fewer when the script itself holds esc).
//
// Status: 0 done; 1 the map could not be read or the GIF or frames' folder cannot be made
// there (nothing is written), or a frame could not be written (the run is stopped); the
// message names the file. 2 bad arguments (nothing is written). Memory that runs out is
// status 1 with one line, "landview-capture: NAME: not enough memory": NAME is the file
// being written when that is what failed, else the map (no name without one, or before the
// arguments are read); the GIF's temporary is removed, frames written before stay.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frame_files.h"
#include "terminal_text.h"
#include "gif_flight.h"
#include "key_script.h"
#include "landview.h"
#include "map_image.h"
#include "pc_host.h"
#include "output_target.h"
#include "pc_scan_codes.h"

namespace {

const char* const Usage = "usage: landview-capture --keys SCRIPT (--out DIR [--raw] | --gif FILE.gif) [--map MAP]";

const char* const Help =
    "Runs landview headless with scripted keys, as fast as it can, and writes what the\n"
    "display shows after every pass of its main loop.\n"
    "\n"
    "Options:\n"
    "  --keys SCRIPT   space-separated steps COUNT:KEYS; each holds KEYS down for COUNT\n"
    "                  passes (1 to 9999 passes in all), then Escape is tapped\n"
    "  --out DIR       one frame-NNNN.png per pass (320 x 200 RGB) into DIR, made when missing\n"
    "  --raw           with --out: frame-NNNN.raw (64,000 palette indexes) and palette.raw\n"
    "                  (768 bytes: red, green, blue of each entry, 0 to 63) instead\n"
    "  --gif FILE.gif  instead of --out: the flight as one animated GIF, 5 passes of every 7\n"
    "                  kept and each shown for 2/100 s, so it plays at the real speed\n"
    "  --map MAP       fly over MAP instead of the map built in: a height-map include file\n"
    "                  (as landgen -t1 writes it), a grayscale PNG height map or a landgen\n"
    "                  .ASC scene\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Keys of a step: esc up down left right kp5 space none, or several joined by +\n"
    "(30:up+space). Up and Down fly forward and back, Left and Right turn, kp5 stops\n"
    "turning, Space moves the water, esc ends the flight after that pass.\n";

struct Options {
  std::string script;
  std::string out;
  std::string gif;
  std::string map;
  bool raw = false;
};

struct Recorder {
  std::vector<ScriptStep> steps;
  long total_passes = 0;
  std::string out;
  bool raw = false;
  bool gif = false;
  GifFlight flight;
  bool flight_begun = false;  // the GIF's temporary exists
  long pass = 0;          // hook calls since the viewer's keyboard routine went in
  long frames_written = 0;
  std::string fault;      // set when a file could not be written
  uint8_t indexes[64000];
  uint8_t palette[768];
  uint8_t rgb[64000 * 3];
  uint8_t rgb8[768];
};

[[noreturn]] void RefuseArguments(const std::string& reason) {
  std::fprintf(stderr, "landview-capture: %s (%s)\n", EscapeControlBytes(reason).c_str(), Usage);
  std::exit(2);
}

// A file or folder that cannot be written: one line, status 1.
[[noreturn]] void RefuseOutput(const std::string& fault) {
  std::fprintf(stderr, "landview-capture: %s\n", EscapeControlBytes(fault).c_str());
  std::exit(1);
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  struct ValueOption {
    const char* name;
    std::string* value;
    bool given;
  };
  ValueOption values[] = {{"--keys", &o.script, false}, {"--out", &o.out, false},
                          {"--gif", &o.gif, false}, {"--map", &o.map, false}};
  bool have_raw = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::printf("%s\n%s", Usage, Help);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (a == "--version") {
      std::printf("landview-capture %s\n", OROGENA_VERSION);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    ValueOption* option = nullptr;
    for (ValueOption& v : values)
      if (a == v.name) option = &v;
    if (option) {
      if (option->given) RefuseArguments(a + " given twice");
      if (i + 1 == argc) RefuseArguments(a + " needs a value");
      *option->value = argv[++i];
      option->given = true;
    } else if (a == "--raw") {
      if (have_raw) RefuseArguments("--raw given twice");
      o.raw = have_raw = true;
    } else {
      RefuseArguments("unknown argument '" + a + "'");
    }
  }
  const bool have_keys = values[0].given, have_out = values[1].given, have_gif = values[2].given;
  if (!have_keys) RefuseArguments("--keys is missing");
  if (have_out && have_gif) RefuseArguments("--out and --gif both given: choose one");
  if (!have_out && !have_gif) RefuseArguments("--out or --gif is missing");
  if (have_out && o.out.empty()) RefuseArguments("--out is empty");
  if (have_gif && o.gif.empty()) RefuseArguments("--gif is empty");
  if (have_gif && o.raw) RefuseArguments("--raw goes with --out, not with --gif");
  if (values[3].given && o.map.empty()) RefuseArguments("--map is empty");
  return o;
}

// Makes DIR (and its parents) when missing and checks that files can be created in it;
// ends the program with status 1 when not.
void PrepareOutputFolder(const std::string& dir) {
  std::error_code error;
  if (std::filesystem::exists(dir, error) && !std::filesystem::is_directory(dir, error))
    RefuseOutput(dir + ": not a folder");
  std::filesystem::create_directories(dir, error);
  if (error == std::errc::not_enough_memory) RefuseOutput(dir + ": not enough memory");
  if (error) RefuseOutput(dir + ": cannot create the folder: " + error.message());
  if (!std::filesystem::is_directory(dir, error)) RefuseOutput(dir + ": not a folder");
  std::string probe = dir + "/.landview-capture-" + std::to_string(getpid());
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f && errno == ENOMEM) RefuseOutput(dir + ": not enough memory");
  if (!f) RefuseOutput(dir + ": cannot write in the folder: " + std::strerror(errno));
  std::fclose(f);
  std::remove(probe.c_str());
}

std::string FramePath(const Recorder& r, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04ld.%s", frame, r.raw ? "raw" : "png");
  return r.out + "/" + name;
}

bool CaptureFrame(Pc& pc, Recorder& r) {
  bool ok;
  if (r.gif) {
    PcReadShownFrame(pc, r.indexes);
    PcReadShownPalette(pc, r.palette);
    for (int i = 0; i < 768; ++i) r.rgb8[i] = PcSpreadDacComponent(r.palette[i]);
    ok = AddGifPass(r.flight, r.pass, r.indexes, r.rgb8, r.fault);
  } else if (r.raw) {
    PcReadShownFrame(pc, r.indexes);
    PcReadShownPalette(pc, r.palette);
    ok = WriteRawFile(FramePath(r, r.pass), r.indexes, sizeof r.indexes, r.fault);
    if (ok && r.pass == 1)
      ok = WriteRawFile(r.out + "/palette.raw", r.palette, sizeof r.palette, r.fault);
  } else {
    PcReadShownRgb(pc, r.rgb);
    ok = WritePngFrame(FramePath(r, r.pass), r.rgb, r.fault);
  }
  if (ok) ++r.frames_written;
  return ok;
}

void OnPageShown(Pc& pc, void* user) {
  Recorder& r = *static_cast<Recorder*>(user);
  if (!PcGuestKeyboardInstalled(pc)) return;  // SetModeX, before the loop
  if (!r.fault.empty() || r.pass >= r.total_passes) return;
  ++r.pass;
  if (!CaptureFrame(pc, r)) {
    PcTapKey(pc, ScanEscape);  // stop the flight; main reports the fault
    return;
  }
  FeedScriptPass(pc, r.steps, r.pass);
}

// The run itself, from the options on; gives the exit status. Memory that runs out outside
// the writing of a file is thrown as std::bad_alloc for main.
int Record(int argc, char** argv, std::unique_ptr<Recorder>& recorder, std::string& memory_line) {
  Options options = ReadOptions(argc, argv);
  if (!options.map.empty()) memory_line = "landview-capture: " + EscapeControlBytes(options.map) + ": not enough memory\n";
  PrepareOutputSignals();
  recorder = std::make_unique<Recorder>();
  Recorder& r = *recorder;
  std::string fault;
  if (!ParseKeyScript(options.script, r.steps, fault)) RefuseArguments(fault);
  r.total_passes = ScriptPasses(r.steps);
  r.out = options.out;
  r.raw = options.raw;
  r.gif = !options.gif.empty();

  static uint8_t map[MapIncludeValues];
  if (!options.map.empty()) {
    MapIncludeFault map_fault;
    if (!ReadMapFile(options.map, map, map_fault)) {
      std::fprintf(stderr, "landview-capture: %s\n",
                   EscapeControlBytes(DescribeMapFault(options.map, map_fault)).c_str());
      return 1;
    }
  }
  if (r.gif) {
    if (!BeginGifFlight(r.flight, options.gif, fault)) RefuseOutput(fault);
    r.flight_begun = true;
  } else {
    PrepareOutputFolder(r.out);
  }

  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  if (!options.map.empty()) UseHeightMap(map);
  PcSetPageShownHook(*pc, OnPageShown, &r);
  LandviewMain(*pc);

  if (r.gif && r.fault.empty()) {
    if (FinishGifFlight(r.flight, r.fault)) r.frames_written = r.flight.frames;
  } else if (r.gif) {
    AbandonGifFlight(r.flight);
  }
  r.flight_begun = false;
  if (!r.fault.empty()) {
    std::fprintf(stderr, "landview-capture: %s\n", EscapeControlBytes(r.fault).c_str());
    return 1;
  }
  if (r.gif)
    std::printf("landview-capture: %ld frames of %ld passes in %s\n", r.frames_written, r.pass,
                options.gif.c_str());
  else
    std::printf("landview-capture: %ld frames in %s\n", r.frames_written, r.out.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<Recorder> recorder;
  std::string memory_line;  // the line naming the map, made before it is needed
  try {
    return Record(argc, argv, recorder, memory_line);
  } catch (const std::bad_alloc&) {
    if (recorder && recorder->flight_begun) AbandonGifFlight(recorder->flight);
    std::fputs(memory_line.empty() ? "landview-capture: not enough memory\n" : memory_line.c_str(), stderr);
    return 1;
  }
}
