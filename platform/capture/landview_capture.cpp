// landview-capture: runs the viewer on the emulated PC with scripted keys and writes what
// the display shows after every pass of its main loop.
//
//   landview-capture --keys SCRIPT --out DIR [--raw]
//
// The page-shown hook drives everything. Once the viewer's keyboard routine is installed
// (vector 9 no longer holds the system's routine), hook call j is the page flip of pass j:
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
#include "pc.h"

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
  InterruptRoutine system_keyboard = nullptr;
  long pass = 0;          // hook calls since the viewer's keyboard routine went in
  long frames_written = 0;
  std::string fault;      // set when a file could not be written
  uint8_t indexes[64000];
  uint8_t palette[768];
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
  ReadShownFrame(pc, r.indexes);
  ReadShownPalette(pc, r.palette);
  bool ok;
  if (r.raw) {
    ok = WriteRawFile(FramePath(r, r.pass), r.indexes, sizeof r.indexes, r.fault);
    if (ok && r.pass == 1)
      ok = WriteRawFile(r.out + "/palette.raw", r.palette, sizeof r.palette, r.fault);
  } else {
    ok = WritePngFrame(FramePath(r, r.pass), r.indexes, r.palette, r.fault);
  }
  if (ok) ++r.frames_written;
  return ok;
}

void TapEscape(Pc& pc) {
  PressScanCode(pc, 0x01);
  PressScanCode(pc, 0x81);
}

void OnPageShown(Pc& pc, void* user) {
  Recorder& r = *static_cast<Recorder*>(user);
  if (pc.vectors[9] == r.system_keyboard) return;  // SetModeX, before the loop
  if (!r.fault.empty() || r.pass >= r.total_passes) return;
  ++r.pass;
  if (!CaptureFrame(pc, r)) {
    TapEscape(pc);  // stop the flight; main reports the fault
    return;
  }
  unsigned before = r.pass == 1 ? 0 : KeysOfPass(r.steps, r.pass - 1);
  FeedKeyChange(pc, before, KeysOfPass(r.steps, r.pass));
  if (r.pass == r.total_passes) TapEscape(pc);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ReadOptions(argc, argv);
  auto recorder = std::make_unique<Recorder>();
  Recorder& r = *recorder;
  std::string fault;
  if (!ParseKeyScript(options.script, r.steps, fault)) RefuseArguments(fault);
  for (const ScriptStep& s : r.steps) r.total_passes += s.count;
  r.out = options.out;
  r.raw = options.raw;
  PrepareOutputFolder(r.out);

  auto pc = std::make_unique<Pc>();
  ResetPc(*pc);
  r.system_keyboard = pc->vectors[9];
  pc->on_page_shown = OnPageShown;
  pc->user = &r;
  LandviewMain(*pc);

  if (!r.fault.empty()) {
    std::fprintf(stderr, "landview-capture: %s\n", r.fault.c_str());
    return 1;
  }
  std::printf("landview-capture: %ld frames in %s\n", r.frames_written, r.out.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
