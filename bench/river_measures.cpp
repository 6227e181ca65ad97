// The landform measures of one landgen scene before and after landexport's erosion:
//   river_measures SCENE.ASC [landexport's erosion options...]
// prints one line of the raw grid's measures and one of the eroded grid's, and the time the
// erosion took.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "erode_landscape.h"
#include "export_run.h"
#include "landform_measures.h"
#include "option_table.h"
#include "parallel.h"
#include "scene_reader.h"

namespace {

void PrintLandform(const char* what, const LandformMeasures& m) {
  std::printf("%-7s hollows %6.3f %%  lakes %6.3f %%  pits %7.2f /10^4  steep %6.3f %%  theta %5.3f (%d bins)\n",
              what, 100 * m.hollow_share, 100 * m.lake_share, m.pits_per_10k, 100 * m.steep_share, m.concavity,
              m.concavity_bins);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: river_measures SCENE.ASC [erosion options...]\n");
    return 2;
  }
  Landscape land;
  std::string message;
  if (!ReadLandscape(argv[1], land, message)) {
    std::fprintf(stderr, "river_measures: %s\n", message.c_str());
    return 1;
  }
  ExportOptions run;
  const ArgumentsRead read =
      ReadArguments(std::vector<std::string>(argv + 2, argv + argc), OptionScope::Erosion, run);
  if (!read.refusal.empty() || !read.names.empty()) {
    const std::string why = read.refusal.empty() ? "only erosion options after the scene" : read.refusal;
    std::fprintf(stderr, "river_measures: %s\n", why.c_str());
    return 2;
  }
  ErodeOptions& options = run.erode;
  options.erode = true;
  options.settings.threads = ThreadCount();
  const uint32_t n = land.grid_size;
  const HeightGrid raw_grid = MakeHeightGrid(land);
  const std::vector<float>& before = raw_grid.heights;
  const float sea = raw_grid.sea_height;
  const double step = raw_grid.step_x;
  MeasuredGrid raw{before.data(), n, step, sea, options.rivers.open_edges, nullptr};
  const double talus = options.rivers.talus;
  PrintLandform("raw", MeasureLandform(raw, talus));
  ErosionMaps maps;
  const auto start = std::chrono::steady_clock::now();
  ErodeLandscape(land, options, &maps);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<float> after = MakeHeightGrid(land).heights;
  MeasuredGrid eroded{after.data(), n, step, sea, options.rivers.open_edges, maps.lakes.empty() ? nullptr : maps.lakes.data()};
  PrintLandform("eroded", MeasureLandform(eroded, talus));
  const ChangeMeasures c = MeasureChange(before, eroded);
  std::printf("change  axis share %5.1f %%  lowering %6.3f %% of the relief where A >= 1 %% of the map, %6.3f %% where "
              "0.001-0.1 %%;  %.2f s eroding\n",
              100 * c.axis_share, 100 * c.lowering_big, 100 * c.lowering_small, seconds);
  return 0;
}
