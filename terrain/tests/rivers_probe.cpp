// Erodes a few grids, and every side from 2 to 70, by rivers and prints every resulting
// height, drainage area and lake depth and the totals as exact bits, one line per point: run
// natively and as WebAssembly, the two outputs must be the same.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "erosion_grids.h"
#include "rivers.h"

namespace {

void PrintRun(const char* name, std::vector<float> h, uint32_t side, bool has_sea, float sea, double dx, double dy,
              const RiverSettings& s) {
  HeightGrid grid = MakeTestGrid(std::move(h), side, side, dx, dy, has_sea, sea);
  RiverMaps maps;
  const RiverReport r = ErodeRivers(grid, s, &maps);
  h = std::move(grid.heights);
  std::printf("%s before %016" PRIx64 " after %016" PRIx64 " sea %016" PRIx64 " edges %016" PRIx64 " moved %016" PRIx64
              " lakes %zu\n",
              name, Bits(r.terrain_before), Bits(r.terrain_after), Bits(r.lost_to_sea), Bits(r.lost_at_edges),
              Bits(r.moved), maps.lakes.size());
  for (size_t i = 0; i < h.size(); ++i)
    std::printf("%zu %08x %016" PRIx64 " %08x\n", i, Bits(h[i]), Bits(maps.area[i]), Bits(maps.lake_depth[i]));
}

}  // namespace

int main() {
  float sea = 0;
  RiverSettings s;
  s.incision = 1e-3, s.years = 2000, s.steps = 6, s.diffusion = 1e-3, s.talus = 0.8;
  const std::vector<float> rough = MakeRoughGrid(96, 7, 0.3f, sea);
  PrintRun("rough-with-sea", rough, 96, true, sea, 1.0, 1.0, s);
  s.open_edges = false;
  PrintRun("valley-closed", MakeValleyGrid(48), 48, false, 0, 0.5, 0.75, s);
  s.open_edges = true;
  const std::vector<float> odd = MakeRoughGrid(37, 3, 0.0f, sea);
  PrintRun("rough-odd", odd, 37, false, 0, 1.0, 1.0, s);
  // Every side from 2 to 70, with a sea on two in three and open edges on the even, as the
  // thread sweep has them.
  s.steps = 3;
  for (uint32_t side = 2; side <= 70; ++side) {
    const std::vector<float> h = MakeRoughGrid(side, side, side % 3 ? 0.25f : 0.0f, sea);
    s.open_edges = side % 2 == 0;
    const std::string name = "side-" + std::to_string(side);
    PrintRun(name.c_str(), h, side, side % 3 != 0, sea, 1.0, 1.0, s);
  }
  return 0;
}
