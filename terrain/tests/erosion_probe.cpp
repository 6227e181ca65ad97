// Erodes a few grids, and every side from 2 to 70, and prints every resulting height, flow
// value and total as exact bits, one line per point: run natively and as WebAssembly, the two
// outputs must be the same.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "erosion.h"
#include "erosion_grids.h"

namespace {

void PrintRun(const char* name, std::vector<float> h, uint32_t cols, uint32_t rows, bool has_sea, float sea,
              double step_x, double step_y, ErosionSettings settings) {
  HeightGrid grid = MakeTestGrid(std::move(h), cols, rows, step_x, step_y, has_sea, sea);
  ErosionFlow flow;
  const ErosionReport r = ErodeGrid(grid, settings, &flow);
  h = std::move(grid.heights);
  std::printf("%s steps %u before %016" PRIx64 " after %016" PRIx64 " sea %016" PRIx64 " moved %016" PRIx64 "\n", name,
              r.steps, Bits(r.terrain_before), Bits(r.terrain_after), Bits(r.lost_to_sea), Bits(r.moved));
  for (size_t i = 0; i < h.size(); ++i) std::printf("%zu %08x %08x\n", i, Bits(h[i]), Bits(flow.flow[i]));
}

}  // namespace

int main() {
  float sea = 0;
  ErosionSettings settings;
  settings.steps = 60;
  std::vector<float> rough = MakeRoughGrid(96, 7, 0.3f, sea);
  PrintRun("rough-with-sea", rough, 96, 96, true, sea, 1.0, 1.0, settings);
  std::vector<float> tall = MakeRoughRectangle(29, 70, 5, 0.3f, sea);
  PrintRun("tall-rectangle-with-sea", tall, 29, 70, true, sea, 1.5, 0.75, settings);
  settings.talus = 0.7;
  settings.seed = 99;
  PrintRun("valley-no-sea", MakeValleyGrid(48), 48, 48, false, 0, 0.5, 0.75, settings);
  settings.rain = 0;
  PrintRun("cone-thermal", MakeConeGrid(33, 40), 33, 33, false, 0, 1.0, 1.0, settings);
  // Every side from 2 to 70, with a sea on two in three, as the thread sweep has them.
  ErosionSettings sweep;
  sweep.steps = 9;
  for (uint32_t side = 2; side <= 70; ++side) {
    const std::vector<float> h = MakeRoughGrid(side, side, side % 3 ? 0.25f : 0.0f, sea);
    const std::string name = "side-" + std::to_string(side);
    PrintRun(name.c_str(), h, side, side, side % 3 != 0, sea, 1.0, 1.0, sweep);
  }
  return 0;
}
