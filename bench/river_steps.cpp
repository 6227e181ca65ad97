// One step of the erosion by rivers beside its limits, on a landgen scene:
//   river_steps SCENE.ASC [TURNS]
// prints, best of TURNS (default 3): a copy of the state a step touches (the heights, the
// levels, the order, the parents, the receivers' table, the area, the sediment and the
// spare heights: about 60 bytes a point), the priority flood alone, and a whole step; then
// the two parts of the first step of a default run (12 steps, the default diffusion): the
// drainage in the flood's order (route, cut, lay down: one thread) and the hillslopes'
// sub-steps (diffusion and talus in bands of rows: every thread).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flow_routing.h"
#include "parallel.h"
#include "rivers.h"
#include "scene_reader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: river_steps SCENE.ASC [TURNS]\n");
    return 2;
  }
  const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (const char* threads = std::getenv("LANDEXPORT_THREADS"); threads && *threads)
    SetThreadCount(unsigned(std::max(1, std::atoi(threads))));
  Landscape land;
  std::string message;
  if (!ReadLandscape(argv[1], land, message)) {
    std::fprintf(stderr, "river_steps: %s\n", message.c_str());
    return 1;
  }
  const uint32_t n = land.grid_size;
  const size_t points = size_t{n} * n;
  const HeightGrid start_grid = MakeHeightGrid(land);
  std::vector<float> heights = start_grid.heights;
  const double step = start_grid.step_x;
  double copy = 1e30, flood = 1e30, whole = 1e30, drainage = 1e30, hillslopes = 1e30;
  uint32_t substeps = 0;
  std::vector<unsigned char> from(points * 60, 1), to(points * 60);
  for (int t = 0; t < turns; ++t) {
    auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), to.size());
    copy = std::min(copy, Seconds(start));
    FlowGrid g;
    g.heights = heights.data();
    g.cols = g.rows = n;
    g.dx = g.dy = step;
    g.has_sea = true, g.sea_height = land.zmin;
    FlowRouting r;
    start = std::chrono::steady_clock::now();
    RouteFlow(g, r);
    flood = std::min(flood, Seconds(start));
    HeightGrid grid = start_grid;
    grid.step_y = step;
    RiverSettings s;
    s.steps = 1;
    s.years = DefaultRiverTime / s.incision / DefaultRiverSteps;
    start = std::chrono::steady_clock::now();
    ErodeRivers(grid, s);
    whole = std::min(whole, Seconds(start));
    grid = start_grid;
    grid.step_y = step;
    RiverRunPtr run = BeginRivers(grid, RiverSettings());  // the first of a default run's steps
    substeps = ViewHillslopes(*run).substeps;
    start = std::chrono::steady_clock::now();
    RunRiverDrainage(*run);
    drainage = std::min(drainage, Seconds(start));
    start = std::chrono::steady_clock::now();
    DiffuseRiverHillslopes(*run);
    hillslopes = std::min(hillslopes, Seconds(start));
  }
  std::printf("%u x %u points: a copy of the state %.3f s, the flood alone %.3f s, a whole step %.3f s (with the "
              "last routing and lakes)\n",
              n, n, copy, flood, whole);
  std::printf("a step's drainage (route, cut, lay down) %.3f s, its hillslopes' %u sub-steps on %u threads %.3f s\n",
              drainage, substeps,
              ThreadCount(), hillslopes);
  return to[points] == 1 ? 0 : 1;
}
