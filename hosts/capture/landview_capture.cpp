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
//   landview-capture --keys SCRIPT --out DIR [--raw]
//
// The page-shown hook drives everything. Once the viewer's keyboard routine is installed
// (PcGuestKeyboardInstalled), hook call j is the page flip of pass j:
// the display then shows what it shows at the end of pass j, so frame j is captured there;
// then the key changes of pass j are fed (they reach the viewer when the flip enables
// interrupts again, before pass j reads the keys). At the last pass of the script Escape is
// also tapped, so the loop ends at the start of the next pass and exactly as many frames as
// the script has passes are written (fewer when the script itself holds esc).
//
// Status: 0 done; 1 a frame could not be written (the run is stopped, the message says
// which file); 2 bad arguments (nothing is written).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame_files.h"
#include "key_script.h"
#include "landview.h"
#include "pc_host.h"
#include "pc_scan_codes.h"

namespace {

const char* const Usage = "usage: landview-capture --keys SCRIPT --out DIR [--raw]";

struct Options {
  std::string script;
  std::string out;
  bool raw = false;
};

struct Recorder {
  std::vector<ScriptStep> steps;
  long total_passes = 0;
  std::string out;
  bool raw = false;
  long pass = 0;          // hook calls since the viewer's keyboard routine went in
  long frames_written = 0;
  std::string fault;      // set when a file could not be written
  uint8_t indexes[64000];
  uint8_t palette[768];
  uint8_t rgb[64000 * 3];
};

[[noreturn]] void RefuseArguments(const std::string& reason) {
  std::fprintf(stderr, "landview-capture: %s (%s)\n", reason.c_str(), Usage);
  std::exit(2);
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  bool have_keys = false, have_out = false, have_raw = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--keys" || a == "--out") {
      bool& have = a == "--keys" ? have_keys : have_out;
      if (have) RefuseArguments(a + " given twice");
      if (i + 1 == argc) RefuseArguments(a + " needs a value");
      (a == "--keys" ? o.script : o.out) = argv[++i];
      have = true;
    } else if (a == "--raw") {
      if (have_raw) RefuseArguments("--raw given twice");
      o.raw = have_raw = true;
    } else {
      RefuseArguments("unknown argument '" + a + "'");
    }
  }
  if (!have_keys) RefuseArguments("--keys is missing");
  if (!have_out) RefuseArguments("--out is missing");
  if (o.out.empty()) RefuseArguments("--out is empty");
  return o;
}

// Makes DIR (and its parents) when missing and checks that files can be created in it.
void PrepareOutputFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) RefuseArguments("cannot create folder " + dir + ": " + error.message());
  if (!std::filesystem::is_directory(dir, error))
    RefuseArguments(dir + " is not a folder");
  std::string probe = dir + "/.landview-capture-" + std::to_string(getpid());
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) RefuseArguments("cannot write in " + dir + ": " + std::strerror(errno));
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
  if (r.raw) {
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

void TapEscape(Pc& pc) {
  PcFeedScanCode(pc, ScanEscape);
  PcFeedScanCode(pc, PcBreakCode(ScanEscape));
}

void OnPageShown(Pc& pc, void* user) {
  Recorder& r = *static_cast<Recorder*>(user);
  if (!PcGuestKeyboardInstalled(pc)) return;  // SetModeX, before the loop
  if (!r.fault.empty() || r.pass >= r.total_passes) return;
  ++r.pass;
  if (!CaptureFrame(pc, r)) {
    TapEscape(pc);  // stop the flight; main reports the fault
    return;
  }
  FeedScriptPass(pc, r.steps, r.pass);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ReadOptions(argc, argv);
  auto recorder = std::make_unique<Recorder>();
  Recorder& r = *recorder;
  std::string fault;
  if (!ParseKeyScript(options.script, r.steps, fault)) RefuseArguments(fault);
  r.total_passes = ScriptPasses(r.steps);
  r.out = options.out;
  r.raw = options.raw;
  PrepareOutputFolder(r.out);

  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  PcSetPageShownHook(*pc, OnPageShown, &r);
  LandviewMain(*pc);

  if (!r.fault.empty()) {
    std::fprintf(stderr, "landview-capture: %s\n", r.fault.c_str());
    return 1;
  }
  std::printf("landview-capture: %ld frames in %s\n", r.frames_written, r.out.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
