// The erosion of the page's worker: a landscape read by landexport's own reader, eroded
// with --erode's options and settings on the calling thread, its heights written as the
// file the page shows. The command line's other work is main itself (web_api.js calls it).
//
//   landexport_erode_grid(argc, argv): argv[0] is the program's name, then erosion options
//   (--erode-steps N, --erode-seed=N, ...; --erode itself may be left out), read and
//   checked by the command line's own table of options (option_table.h), INPUT and
//   HEIGHTS. HEIGHTS gets the eroded grid's N x N heights as 32-bit little-endian floats,
//   grid row 0 (south) first, each row west to east. Each step done is told to
//   Module.landexportProgress(done, total, heights) when the script has set it: heights a
//   Float32Array over the module's memory of the grid as it stands after that step (N x N,
//   row 0 south; valid only during the call: copy what is kept), or undefined where the
//   step ends no whole grid (the pipes' steps within a pass).
//   landexport_read_grid(argc, argv): the same without the erosion (no options): the
//   grid's heights as landexport reads them.
//
// Both give 0 when HEIGHTS is written, 1 when the input cannot be read or eroded or HEIGHTS
// cannot be written (a message "landexport: ..." on standard error; HEIGHTS is then not
// made), 2 for arguments they do not take. Either reads INPUT as the command line does,
// the page's grid of a scene's numbers (page_grid.h) among its kinds.
//
// An erosion made by landexport_erode_grid is kept, with its maps (kept_erosion.h):
//   landexport_offer_kept_erosion(on): with on 1, the next run of main that erodes takes the
//   kept erosion instead of reading and eroding its input (the script offers it only for a
//   run on the same input with the same erosion options); main's run ends the offer. Gives
//   1 when the offer made before was still open (not taken), 0 when it was not.
//   landexport_forget_erosion(): lets the kept erosion go (a new input is held).
//
//   landexport_kept_look(materials, steps): how the kept erosion looks, for the page's 3D
//   view: its n x n points' materials (row 0 south; each point's the first face's of its
//   cell, the last row and column taking their neighbours'; 255 without materials) into
//   materials, and the X and Y spacing of its grid into steps[0] and steps[1]. Gives n, or
//   0 when no erosion is kept; with materials or steps null, only n (nothing is written).
//
//   landexport_eroding_look(heights, materials, steps): the same of the landscape being
//   eroded with heights (n x n, row 0 south: those Module.landexportProgress is given),
//   each point's material chosen by the rule the erosion's end follows, without the lakes
//   and rivers it marks then; for the script to call while Module.landexportProgress is
//   told a step; 0 at any other time.
//
//   landexport_listen_progress(on): with on 1, main's run tells each step it names to
//   Module.landexportStep(what, total) ("writing land.glb") and each share of it done to
//   Module.landexportProgress(done, total), when the script has set them; 0 stops it.
//
//   landexport_map_of_grid(heights, n, map): the 65,536 bytes of the viewer's map of an
//   n x n grid (row 0 south), by the rule of every map that is not an include file
//   (map_resample.h).
//
//   The erosion step by step, for a script that runs the rivers' hillslopes in bands of
//   rows on workers of its own (web_api.js, erodeInBands): landexport_erode_begin(argc,
//   argv) with the erosion's options and INPUT; for each of landexport_erode_river_steps()
//   steps, landexport_erode_drain(), then landexport_erode_view(view) (where the step's
//   hillslope arrays are) and landexport_erode_add_losses(losses, substeps) after the
//   bands; then landexport_erode_finish(argc, argv) with HEIGHTS, as landexport_erode_grid
//   ends, or landexport_erode_abandon(). The bits are landexport_erode_grid's.
//   The pipes (when they run) the same way, before landexport_erode_finish:
//   landexport_erode_pipes_begin(argc, argv) with the bands the script runs (the rivers then
//   end); for each pass of up to 4 of landexport_erode_pipe_steps() steps, the bands of rows
//   (pipe_rows.h, web_bands.cpp's landexport_run_pipe_band) from the arrays of
//   landexport_erode_pipes_view(view) (15 numbers: the model and its size, the side, the
//   state's h, w, s, q and sea, the next h, w and s, the flow map, the blocks' lost and
//   moved totals, the steps done), their rows put into the next arrays and their pipes back
//   into q, then landexport_erode_pipes_pass(steps), which gives the grid as it stands.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "erode_landscape.h"
#include "export_run.h"
#include "kept_erosion.h"
#include "landscape.h"
#include "map_resample.h"
#include "option_table.h"
#include "output_file.h"
#include "page_grid.h"
#include "pipe_rows.h"
#include "rivers.h"
#include "step_progress.h"
#include "scene_reader.h"
#include "surface_layers.h"
#include "terminal_text.h"

#ifdef __EMSCRIPTEN__
EM_JS(void, TellProgress, (double done, double total, const float* heights, double points), {
  if (!Module.landexportProgress) return;
  Module.landexportProgress(done, total, heights ? HEAPF32.subarray(heights >> 2, (heights >> 2) + points) : undefined);
});
EM_JS(void, TellStep, (const char* what, double total), {
  if (Module.landexportStep) Module.landexportStep(UTF8ToString(what), total);
});
#else
void TellProgress(double, double, const float*, double) {}  // only the page's build has a script to tell
void TellStep(const char*, double) {}
#endif

namespace {

// emscripten's C library starts with the umask 0777, under which every file made has no
// permissions and cannot be read back; a shell starts a process with 022.
[[maybe_unused]] const mode_t initial_umask = umask(022);

// The last erosion made, as the export's run would have it after reading and eroding.
struct KeptErosion {
  bool held = false;
  bool offered = false;
  Landscape land;
  ErosionMaps maps;
};
KeptErosion kept;
// The landscape being eroded, while it is, with the rule of its materials as it was read
// (the one the eroded grid is painted by at the end).
struct ErodingLandscape {
  const Landscape* land = nullptr;
  LayerRule rule;
};
ErodingLandscape eroding;

template <typename T>
void CopyBlock(const Block<T>& from, Block<T>& to) {
  to = Block<T>();
  if (from.size == 0) return;
  to.Resize(from.size);
  std::memcpy(to.data, from.data, from.size * sizeof(T));
}

// Every field of the landscape record, its blocks copied.
void CopyLandscape(const Landscape& from, Landscape& to) {
  to.object_name = from.object_name;
  to.from_include = from.from_include;
  to.vertex_count = from.vertex_count;
  to.face_count = from.face_count;
  CopyBlock(from.positions, to.positions);
  CopyBlock(from.faces, to.faces);
  CopyBlock(from.face_material, to.face_material);
  to.materials = from.materials;
  to.has_materials = from.has_materials;
  to.grid_size = from.grid_size;
  to.faces_follow_grid = from.faces_follow_grid;
  to.zmin = from.zmin, to.zmax = from.zmax;
  to.water = from.water;
  to.lakes = from.lakes;
}

void ForgetErosion() {
  kept.held = false;
  kept.land = Landscape();
  kept.maps = ErosionMaps();
}

int Say(int status, const std::string& message) {
  std::fprintf(stderr, "landexport: %s\n", EscapeControlBytes(message).c_str());
  return status;
}

// Erodes land, telling the script each step with the grid as it stands
// (landexport_eroding_look gives its look meanwhile).
void ErodeTellingTheScript(Landscape& land, const ErodeOptions& options, ErosionMaps& maps) {
  eroding = {&land, land.has_materials && land.grid_size >= 2 ? MakeLandRule(land, MakeHeightGrid(land)) : LayerRule()};
  const double points = double(land.grid_size) * land.grid_size;
  ErodeLandscape(land, options, &maps, [points](uint32_t done, uint32_t total, const float* heights) {
    TellProgress(done, total, heights, points);
  });
  eroding.land = nullptr;
}

// Reads the options and names of an erosion (or, erode false, of a reading of the grid) by
// the command line's table of options: gives -1 when they are all right (wanted names), else
// the status to give.
int ReadGridArguments(int argc, char** argv, bool erode, size_t wanted, ErodeOptions& options,
                      std::vector<std::string>& names) {
  ExportOptions run;
  const ArgumentsRead args = ReadArguments(std::vector<std::string>(argv + 1, argv + argc),
                                           erode ? OptionScope::Erosion : OptionScope::None, run);
  const std::string& unknown = args.unknown_name;
  if (!unknown.empty() && !erode) return Say(2, "reading the grid takes no options, not '" + unknown + "'");
  if (!unknown.empty()) return Say(2, "unknown erosion option '" + unknown + "'");
  if (!args.refusal.empty()) return Say(2, args.refusal);
  names = args.names;
  if (names.size() != wanted) return Say(2, wanted == 2 ? "the erosion needs INPUT and HEIGHTS" : "the erosion needs INPUT");
  if (!run.erode.maps_prefix.empty()) return Say(2, "--erosion-maps belongs to the export, not to the erosion");
  run.erode.erode = true;
  if (std::string why; !CheckOptionEffects(run, why)) return Say(2, why);
  run.erode.settings.threads = 1;  // the page runs one thread; the bits are the same on any count
  options = run.erode;
  return -1;
}

// Reads the grid's landscape as the command line does: -1 when read, else the status.
int ReadGridInput(const std::string& name, Landscape& land) {
  std::string message;
  const bool read = IsPageGrid(name) ? ReadPageGrid(name, land, message) : ReadLandscape(name, land, message);
  if (!read) return Say(1, message);
  if (land.grid_size == 0)
    return Say(1, name + ": the mesh is not a square grid of vertices (N x N, in rows), which --erode needs");
  return -1;
}

// Writes the grid's heights as 32-bit little-endian floats: -1 when written, else 1.
int WriteGridHeights(const Landscape& land, const std::string& name) {
  OutputFile out;
  if (!OpenOutput(name, out)) return Say(1, out.error);
  const std::vector<float> heights = MakeHeightGrid(land).heights;
  bool ok = true;
  for (size_t i = 0; i < heights.size() && ok; ++i) {
    const float h = heights[i];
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
  return -1;
}

int ErodeGridFile(int argc, char** argv, bool erode) {
  ErodeOptions options;
  std::vector<std::string> names;
  if (int status = ReadGridArguments(argc, argv, erode, 2, options, names); status >= 0) return status;
  Landscape land;
  if (int status = ReadGridInput(names[0], land); status >= 0) return status;
  ErosionMaps maps;
  if (erode) {
    ForgetErosion();
    ErodeTellingTheScript(land, options, maps);  // the maps too, for the downloads after it
  }
  if (int status = WriteGridHeights(land, names[1]); status >= 0) return status;
  if (erode) {
    kept.land = std::move(land);
    kept.maps = std::move(maps);
    kept.held = true;
  }
  return 0;
}

// An erosion run step by step from the script (landexport_erode_begin and the calls after
// it), the script running the rivers' hillslopes in bands on workers of its own.
// The pipes, when the script runs their passes: the state between passes (the bands read
// state and write their rows into the next heights, water and sediment, their pipes in
// place), the flow map, the grid shown after a pass, the steps run.
struct SteppedPipes {
  HeightGrid* grid = nullptr;  // the erosion's, while the pipes run
  PipeModel model;
  PipeGridState state;
  std::vector<float> h, w, s;  // the next pass's
  std::vector<float> flow, seen;
  uint32_t steps = 0, done = 0, bands = 1;
};

struct SteppedErosion {
  Landscape land;
  ErodeOptions options;
  LandscapeErosionPtr erosion;
  ErosionMaps maps;
  SteppedPipes pipes;
};
SteppedErosion stepped;

void AbandonStepped() {
  eroding.land = nullptr;
  stepped.erosion.reset();
  stepped.land = Landscape();
  stepped.maps = ErosionMaps();
  stepped.pipes = SteppedPipes();
}

// The pipes' start, once the rivers (when they ran) are done: 0, or 2 when they do not run.
int BeginSteppedPipes(int bands) {
  if (!stepped.erosion || stepped.pipes.grid) return Say(2, "no erosion under way for the pipes");
  if (RiverRun* run = RiversOf(*stepped.erosion)) AddProgress(RiverStepsOf(*run));  // told by the script
  HeightGrid* grid = EndRiversForPipes(*stepped.erosion, stepped.land, stepped.options, &stepped.maps);
  if (!grid || grid->cols < 2 || grid->rows < 2) return Say(2, "no pipes in this erosion");
  SteppedPipes& p = stepped.pipes;
  ErosionSettings settings = stepped.options.settings;
  settings.steps = PipeStepsOf(*stepped.erosion);
  p.model = MakePipeModel(*grid, settings);
  StartPipeGrid(p.model, *grid, p.state);
  p.h = p.w = p.s = std::vector<float>(grid->heights.size());
  p.flow.assign(grid->heights.size(), 0.0f);
  p.seen.assign(grid->heights.size(), 0.0f);
  p.grid = grid, p.steps = settings.steps, p.done = 0, p.bands = uint32_t(std::max(1, bands));
  return 0;
}

// After the script's pass of `steps` steps: the next state becomes the state, and the grid
// as it stands (the sediment laid down where it is) is shown.
const float* EndPipePass(int steps) {
  SteppedPipes& p = stepped.pipes;
  std::swap(p.state.h, p.h), std::swap(p.state.w, p.w), std::swap(p.state.s, p.s);
  p.done += uint32_t(steps);
  for (size_t i = 0; i < p.seen.size(); ++i) p.seen[i] = p.state.h[i] + p.state.s[i];
  return p.seen.data();
}

// The pipes' end into the erosion, when the script ran them: 0, or 2 when it has not run
// them all.
int KeepSteppedPipes() {
  SteppedPipes& p = stepped.pipes;
  if (!p.grid) return 0;
  if (p.done != p.steps) return Say(2, "the pipes' passes are not all run");
  ErosionReport report;
  FinishPipeGrid(p.model, p.state, p.steps, *p.grid, report);
  report.bands = p.bands;
  AddProgress(p.steps);  // told by the script
  KeepPipesRun(*stepped.erosion, stepped.options, &stepped.maps, report, p.flow);
  stepped.pipes = SteppedPipes();
  return 0;
}

int BeginStepped(int argc, char** argv) {
  AbandonStepped();
  ErodeOptions options;
  std::vector<std::string> names;
  if (int status = ReadGridArguments(argc, argv, true, 1, options, names); status >= 0) return status;
  if (int status = ReadGridInput(names[0], stepped.land); status >= 0) return status;
  ForgetErosion();
  stepped.options = options;
  Landscape& land = stepped.land;
  stepped.erosion = BeginErosion(land, options, true);
  eroding = {&land, MaterialRuleOf(*stepped.erosion)};
  return 0;
}

int FinishStepped(int argc, char** argv) {
  if (!stepped.erosion || argc != 2) return Say(2, "no erosion under way to finish");
  if (int status = KeepSteppedPipes(); status != 0) return status;
  ErosionMaps maps = std::move(stepped.maps);
  stepped.maps = ErosionMaps();
  if (RiverRun* run = RiversOf(*stepped.erosion)) AddProgress(RiverStepsOf(*run));  // told by the script
  const double points = double(stepped.land.grid_size) * stepped.land.grid_size;
  FinishErosion(*stepped.erosion, stepped.land, stepped.options, &maps,
                [points](uint32_t done, uint32_t total, const float* heights) { TellProgress(done, total, heights, points); });
  eroding.land = nullptr;
  stepped.erosion.reset();
  Landscape land = std::move(stepped.land);
  stepped.land = Landscape();
  if (int status = WriteGridHeights(land, argv[1]); status >= 0) return status;
  kept.land = std::move(land);
  kept.maps = std::move(maps);
  kept.held = true;
  return 0;
}

// Runs call, giving its status, or 1 with the message when memory runs short (the stepped
// erosion then let go).
template <typename Call>
int SteppedCall(const Call& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  AbandonStepped();
  return Say(1, "the landscape: not enough memory");
}

int CatchingShortMemory(int argc, char** argv, bool erode) {
  try {
    return ErodeGridFile(argc, argv, erode);
  } catch (const std::bad_alloc&) {
    eroding.land = nullptr;
    return Say(1, std::string(argc > 1 ? argv[argc - 2] : "the landscape") + ": not enough memory");
  } catch (const std::length_error&) {
    eroding.land = nullptr;
    return Say(1, std::string(argc > 1 ? argv[argc - 2] : "the landscape") + ": not enough memory");
  }
}

}  // namespace

bool TakeKeptErosion(Landscape& land, ErosionMaps* maps) {
  const bool offered = kept.offered;
  kept.offered = false;
  if (!offered || !kept.held) return false;
  CopyLandscape(kept.land, land);
  if (maps) *maps = kept.maps;
  return true;
}

extern "C" int landexport_offer_kept_erosion(int on) {
  const bool was = kept.offered;
  kept.offered = on != 0;
  return was ? 1 : 0;
}

extern "C" void landexport_forget_erosion() { ForgetErosion(); }

extern "C" int landexport_erode_grid(int argc, char** argv) { return CatchingShortMemory(argc, argv, true); }

extern "C" int landexport_read_grid(int argc, char** argv) { return CatchingShortMemory(argc, argv, false); }

extern "C" int landexport_erode_begin(int argc, char** argv) {
  return SteppedCall([&] { return BeginStepped(argc, argv); });
}

extern "C" int landexport_erode_steps() { return stepped.erosion ? int(ErosionStepsOf(*stepped.erosion)) : 0; }

extern "C" int landexport_erode_river_steps() {
  RiverRun* run = stepped.erosion ? RiversOf(*stepped.erosion) : nullptr;
  return run ? int(RiverStepsOf(*run)) : 0;
}

extern "C" int landexport_erode_drain() {
  RiverRun* run = stepped.erosion ? RiversOf(*stepped.erosion) : nullptr;
  if (!run) return Say(2, "no erosion by rivers under way");
  return SteppedCall([&] {
    RunRiverDrainage(*run);
    return 0;
  });
}

extern "C" int landexport_erode_view(double* view) {
  RiverRun* run = stepped.erosion ? RiversOf(*stepped.erosion) : nullptr;
  if (!run) return 0;
  static HillslopeModel model;  // read by the script until the next step
  const HillslopeView v = ViewHillslopes(*run);
  model = v.model;
  const double fields[] = {double(reinterpret_cast<uintptr_t>(v.heights)), double(reinterpret_cast<uintptr_t>(v.kind)),
                           double(reinterpret_cast<uintptr_t>(v.wet)),     double(v.substeps),
                           double(v.model.cols),                          double(v.model.rows),
                           double(reinterpret_cast<uintptr_t>(&model)),     double(sizeof model),
                           double(reinterpret_cast<uintptr_t>(v.spare))};
  std::memcpy(view, fields, sizeof fields);
  return 1;
}

extern "C" void landexport_erode_add_losses(const HillslopeLoss* losses, int substeps) {
  if (RiverRun* run = stepped.erosion ? RiversOf(*stepped.erosion) : nullptr)
    AddHillslopeLosses(*run, losses, uint32_t(substeps));
}

extern "C" int landexport_erode_pipes_begin(int argc, char** argv) {
  return SteppedCall([&] { return argc == 2 ? BeginSteppedPipes(std::atoi(argv[1])) : Say(2, "the pipes' bands"); });
}

extern "C" int landexport_erode_pipe_steps() { return stepped.pipes.grid ? int(stepped.pipes.steps) : 0; }

extern "C" int landexport_erode_pipes_view(double* view) {
  SteppedPipes& p = stepped.pipes;
  if (!p.grid) return 0;
  auto at = [](const void* a) { return double(reinterpret_cast<uintptr_t>(a)); };
  const double fields[] = {at(&p.model),          double(sizeof p.model), double(p.model.cols),
                           at(p.state.h.data()),  at(p.state.w.data()),   at(p.state.s.data()),
                           at(p.state.q.data()),  at(p.state.sea.data()), at(p.h.data()),
                           at(p.w.data()),        at(p.s.data()),         at(p.flow.data()),
                           at(p.state.lost.data()), at(p.state.moved.data()), double(p.done)};
  std::memcpy(view, fields, sizeof fields);
  return 1;
}

extern "C" const float* landexport_erode_pipes_pass(int steps) {
  return stepped.pipes.grid ? EndPipePass(steps) : nullptr;
}

extern "C" int landexport_erode_finish(int argc, char** argv) {
  return SteppedCall([&] { return FinishStepped(argc, argv); });
}

extern "C" void landexport_erode_abandon() { AbandonStepped(); }

namespace {

// The look of land for the 3D view (landexport_kept_look); n, or 0 when land is no grid.
// With heights, each point's material is chosen again by rule on them.
int PutLook(const Landscape& land, const float* heights, const LayerRule& rule, uint8_t* materials, double* steps) {
  const uint32_t n = land.grid_size;
  if (n < 2) return 0;
  if (materials == nullptr || steps == nullptr) return int(n);
  const bool painted = land.has_materials && land.face_material.size == 2 * size_t{n - 1} * (n - 1);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const size_t cell = size_t{std::min(y, n - 2)} * (n - 1) + std::min(x, n - 2);
      uint32_t c[3];
      if (painted && heights) FaceCorners(land, 2 * cell, c);
      materials[size_t{y} * n + x] = !painted ? NoMaterial
                                     : heights ? ChooseFaceLayer(heights[c[0]], heights[c[1]], heights[c[2]], rule)
                                               : land.face_material[2 * cell];
    }
  const HeightGrid grid = MakeHeightGrid(land);
  steps[0] = grid.step_x;
  steps[1] = grid.step_y;
  return int(n);
}

void TellCount(uint64_t done, uint64_t total) { TellProgress(double(done), double(total), nullptr, 0); }

void TellBegun(const std::string& what, uint64_t total) { TellStep(what.c_str(), double(total)); }

}  // namespace

extern "C" int landexport_kept_look(uint8_t* materials, double* steps) {
  return kept.held ? PutLook(kept.land, nullptr, LayerRule(), materials, steps) : 0;
}

extern "C" int landexport_eroding_look(const float* heights, uint8_t* materials, double* steps) {
  if (!eroding.land) return 0;
  return PutLook(*eroding.land, heights, eroding.rule, materials, steps);
}

extern "C" void landexport_listen_progress(int on) {
  SetProgressListener(on ? TellCount : nullptr);
  SetProgressStepListener(on ? TellBegun : nullptr);
}

extern "C" void landexport_map_of_grid(const float* heights, int n, uint8_t* map) {
  ResampleHeightGrid(heights, uint32_t(n), map);
}
