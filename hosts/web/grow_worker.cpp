// landgen in the browser page's worker: a landscape grown with landgen's own code and
// options on one thread, its map for the fly-over, and landgen's file of it on request.
//
// The worker's script (grow_worker.js) calls the exported functions below, one at a time;
// each runs to its end (nothing here sleeps), so the page stays free while it runs. A
// growth that succeeds becomes the landscape the worker holds; one that fails leaves the
// one held before. landgen's console lines reach the script's print; each progress step
// as it begins reaches Module.growerStep(name).
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver.h"
#include "map_include.h"
#include "map_resample.h"
#include "number_format.h"
#include "run_state.h"
#include "scene_format.h"
#include "synthesis.h"

namespace {

// The landscape held: the run as landgen left it once grown, its matrix ours.
struct GrownLandscape {
  LandscapeRun run;
  bool held = false;
};

// Frees a landscape's matrix and forgets it.
void Forget(GrownLandscape& land) {
  if (land.run.Height != nullptr) FreeMatrix(land.run.Height);
  land = GrownLandscape{};
}

struct Grower {
  Grower() { umask(022); }  // the worker's process starts with 0777, as the page's does
  GrownLandscape held;
  uint8_t map[MapIncludeValues] = {};
  std::string message;
  std::string numbers;  // the held scene's numbers, once asked for
};

Grower grower;

EM_JS(void, TellStepBegun, (const char* name), { Module.growerStep(UTF8ToString(name)); });

// The whole of a file, or false.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

const char* Tell(std::string text) {
  grower.message = std::move(text);
  return grower.message.c_str();
}

}  // namespace

extern "C" {

// Grows a landscape: landgen with the options in `options` (one per line, as on its
// command line, no -n) and LANDGEN_SEED=seed, on one thread. Gives landgen's exit status
// (0, 254 or 255; landgen's console lines say why). On 0 the landscape is held, and
// GrowerMap gives its map: the include file's values for -t1, otherwise the grid resampled.
EMSCRIPTEN_KEEPALIVE int GrowerGrow(const char* options, int seed) {
  std::vector<std::string> words{"landgen"};
  for (const char* p = options; *p != '\0';) {
    const char* end = std::strchr(p, '\n');
    if (end == nullptr) end = p + std::strlen(p);
    if (end > p) words.emplace_back(p, end);
    p = *end == '\n' ? end + 1 : end;
  }
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  setenv("LANDGEN_SEED", std::to_string(seed).c_str(), 1);
  setenv("LANDGEN_THREADS", "1", 1);

  GrownLandscape grown;
  std::vector<uint8_t> file;
  LandgenHooks hooks;
  hooks.step_begun = [](const char* name) { TellStepBegun(name); };
  hooks.grown = [&](LandscapeRun& run) {
    grown.run = run;
    if (run.params.FileType != 1) {
      grown.held = true;
      run.Height = nullptr;  // ours now
      return false;
    }
    // The include file is small, and it is the map: landgen writes it from its matrix, and
    // the copy kept here writes it again on request.
    const size_t bytes = size_t(run.VertexCount) * sizeof(float);
    grown.run.Height = static_cast<float*>(std::malloc(bytes));  // freed by FreeMatrix
    if (grown.run.Height == nullptr) return false;
    std::memcpy(grown.run.Height, run.Height, bytes);
    grown.held = true;
    return true;
  };
  const int status = RunLandgen(int(words.size()), args.data(), hooks);
  std::fflush(stdout);
  if (grown.held && grown.run.params.FileType == 1) {
    const bool read = status == 0 && ReadWholeFile(grown.run.params.Filename, file);
    std::remove(grown.run.params.Filename.c_str());
    MapIncludeFault fault;
    uint8_t map[MapIncludeValues];
    if (!read || !ParseMapInclude(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                  map, fault)) {
      Forget(grown);
      return status == 0 ? 255 : status;
    }
    std::memcpy(grower.map, map, sizeof map);
  } else if (status == 0 && grown.held) {
    ResampleHeightGrid(grown.run.Height, grown.run.N, grower.map);
  }
  if (status != 0 || !grown.held) {
    Forget(grown);
    return status == 0 ? 255 : status;
  }
  Forget(grower.held);
  grower.held = std::move(grown);
  return 0;
}

// The 65,536 bytes of the held landscape's map.
EMSCRIPTEN_KEEPALIVE const uint8_t* GrowerMap() { return grower.map; }

// The held landscape's grid: its points per side (0 when none is held) and its heights,
// element (x, y) at y * N + x.
EMSCRIPTEN_KEEPALIVE int GrowerGridSize() { return grower.held.held ? int(grower.held.run.N) : 0; }
EMSCRIPTEN_KEEPALIVE const float* GrowerGrid() { return grower.held.run.Height; }

// Writes landgen's file of the held landscape, as landgen writes it, into the worker's
// in-memory file system under GrowerFileName (the script reads it and removes it). Gives ""
// when written, otherwise why not.
EMSCRIPTEN_KEEPALIVE const char* GrowerWriteFile() {
  if (!grower.held.held) return Tell("no landscape has been grown");
  const int status = WriteLandgenFile(grower.held.run, LandgenHooks{});
  std::fflush(stdout);
  if (status != 0) {
    std::remove(grower.held.run.params.Filename.c_str());
    return Tell("landgen ended with status " + std::to_string(status));
  }
  return Tell("");
}

// The held scene's numbers as its FRACTAL.ASC gives them, without the rest of its text, for
// landexport in the page (which reads them as it reads the scene):
//   "landgen grid N M\n" (M 1 with materials, 0 without), then one number a line: the X of
//   each grid column, the Y of each grid row, the Z of each vertex in the scene's order;
//   with materials then one byte per face in the scene's order, '0' to '3' for
//   WHITE MATTE, BLUE GLASS, BEIGE MATTE, GREEN MATTE.
// Made a part at a time, so that the worker's memory holds only one part: GrowerNumberParts
// gives how many (0 when no scene is held: an include file is its own input), and
// GrowerNumbersPart(k) the length of part k's text, which GrowerNumbers then points at
// (parts in order make the whole text; any other k lets go of the text and gives 0). -1
// when a part does not fit in memory.
namespace {
constexpr uint32_t RowsPerPart = 64;

uint32_t RowParts(uint32_t rows) { return (rows + RowsPerPart - 1) / RowsPerPart; }
}  // namespace

EMSCRIPTEN_KEEPALIVE int GrowerNumberParts() {
  const LandscapeRun& run = grower.held.run;
  if (!grower.held.held || run.params.FileType == 1) return 0;
  return int(1 + RowParts(run.N) + (run.params.Materials != 0 ? RowParts(run.N - 1) : 0));
}

EMSCRIPTEN_KEEPALIVE int GrowerNumbersPart(int part) {
  const LandscapeRun& run = grower.held.run;
  const uint32_t n = run.N;
  std::string& text = grower.numbers;
  text.clear();
  if (part < 0 || part >= GrowerNumberParts()) {  // none: the text's memory let go
    text.shrink_to_fit();
    return 0;
  }
  try {
    char number[MaxFixedLength + 1];
    auto put = [&](char* end) {
      *end++ = '\n';
      text.append(number, end);
    };
    if (part == 0) {
      text = "landgen grid " + std::to_string(n) + " " + (run.params.Materials != 0 ? "1" : "0") + "\n";
      for (uint32_t x = 0; x < n; ++x) put(FormatSceneX(number, x, run));
      for (uint32_t y = 0; y < n; ++y) put(FormatSceneY(number, y, run));
    } else if (uint32_t(part) <= RowParts(n)) {
      const uint32_t first = (uint32_t(part) - 1) * RowsPerPart, last = std::min(n, first + RowsPerPart);
      for (uint32_t k = first * n; k < last * n; ++k) put(FormatSceneZ(number, k, run));
    } else {
      const uint32_t first = (uint32_t(part) - 1 - RowParts(n)) * RowsPerPart, last = std::min(n - 1, first + RowsPerPart);
      char line[MaxMaterialLine];
      auto material = [&](uint32_t a, uint32_t b, uint32_t c) {
        // Material:"WHITE MATTE" / "BLUE GLASS" / "BEIGE MATTE" / "GREEN MATTE"
        WriteFaceMaterial(line, a, b, c, run);
        const char initial = line[10], second = line[11];
        text.push_back(initial == 'W' ? '0' : initial == 'G' ? '3' : second == 'L' ? '1' : '2');
      };
      for (uint32_t y = first; y < last; ++y)
        for (uint32_t x = 0; x + 1 < n; ++x) {
          const uint32_t k = y * n + x;
          material(k, k + 1, k + n);
          material(k + 1, k + n + 1, k + n);
        }
    }
  } catch (const std::bad_alloc&) {
    text.clear();
    return -1;
  }
  return int(text.size());
}

EMSCRIPTEN_KEEPALIVE const char* GrowerNumbers() { return grower.numbers.data(); }

// The name landgen gives the held landscape's file (FRACTAL.ASC or FRACTAL.INC).
EMSCRIPTEN_KEEPALIVE const char* GrowerFileName() {
  return grower.held.held ? grower.held.run.params.Filename.c_str() : "";
}

}  // extern "C"
