// The erosion of the page's worker: a landscape read by landexport's own reader, eroded
// with --erode's options and settings on the calling thread, its heights written as the
// file the page shows. The command line's other work is main itself (web_api.js calls it).
//
//   landexport_erode_grid(argc, argv): argv[0] is the program's name, then erosion options
//   (--erode-steps N, --erode-seed=N, ...; --erode itself may be left out), INPUT and
//   HEIGHTS. HEIGHTS gets the eroded grid's N x N heights as 32-bit little-endian floats,
//   grid row 0 (south) first, each row west to east.
//
// Gives 0 when HEIGHTS is written, 1 when the input cannot be read or eroded or HEIGHTS
// cannot be written (a message "landexport: ..." on standard error; HEIGHTS is then not
// made), 2 for arguments it does not take.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "erode_landscape.h"
#include "landscape.h"
#include "output_file.h"
#include "scene_reader.h"
#include "terminal_text.h"

namespace {

// emscripten's C library starts with the umask 0777, under which every file made has no
// permissions and cannot be read back; a shell starts a process with 022.
[[maybe_unused]] const mode_t initial_umask = umask(022);

int Say(int status, const std::string& message) {
  std::fprintf(stderr, "landexport: %s\n", EscapeControlBytes(message).c_str());
  return status;
}

int ErodeGridFile(int argc, char** argv) {
  ErodeOptions options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      names.push_back(arg);
      continue;
    }
    std::string value;
    bool has_value = false;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    bool missing = false;
    auto take_value = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= argc) {
        missing = true;
        return {};
      }
      return argv[++i];
    };
    std::string why;
    const ErodeOptionResult result = ReadErodeOption(arg, has_value, take_value, options, why);
    if (missing) return Say(2, arg + " needs a value");
    if (result == ErodeOptionResult::NotMine) return Say(2, "unknown erosion option '" + arg + "'");
    if (result == ErodeOptionResult::Refused) return Say(2, why);
  }
  if (names.size() != 2) return Say(2, "the erosion needs INPUT and HEIGHTS");
  if (!options.maps_prefix.empty()) return Say(2, "--erosion-maps belongs to the export, not to the erosion");
  options.erode = true;
  options.settings.threads = 1;  // the page runs one thread; the bits are the same on any count

  Landscape land;
  std::string message;
  if (!ReadLandscape(names[0], land, message)) return Say(1, message);
  if (land.grid_size == 0)
    return Say(1, names[0] + ": the mesh is not a square grid of vertices (N x N, in rows), which --erode needs");
  ErodeLandscape(land, options, nullptr);

  OutputFile out;
  if (!OpenOutput(names[1], out)) return Say(1, out.error);
  const size_t points = size_t{land.grid_size} * land.grid_size;
  bool ok = true;
  for (size_t i = 0; i < points && ok; ++i) {
    const float h = land.positions[i * 3 + 2];
    uint32_t bits;
    std::memcpy(&bits, &h, 4);
    const unsigned char le[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                 static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    ok = WriteOutput(out, le, 4);
  }
  if (!ok || !CommitOutput(out)) {
    std::string why = out.error;
    AbandonOutput(out);
    return Say(1, why);
  }
  return 0;
}

}  // namespace

extern "C" int landexport_erode_grid(int argc, char** argv) {
  try {
    return ErodeGridFile(argc, argv);
  } catch (const std::bad_alloc&) {
    return Say(1, std::string(argc > 1 ? argv[argc - 2] : "the landscape") + ": not enough memory");
  } catch (const std::length_error&) {
    return Say(1, std::string(argc > 1 ? argv[argc - 2] : "the landscape") + ": not enough memory");
  }
}
