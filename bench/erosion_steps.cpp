// Erosion speed for bench/erosion.sh: the time per step of ErodeGrid on a rough side x side
// grid with a sea, with the given threads, beside a copy of the same state arrays (heights,
// water, sediment, four fluxes) and of the heights alone, made in parallel bands the same
// way in the same run. PROCESS picks what a step does: "both" (the default: pipes, water
// and sediment, weathering), "hydraulic" (a weathering rate of 0) or "thermal" (no rain).
//
//   erosion_steps SIDE STEPS THREADS [PROCESS]
// prints "step-ms A steady-step-ms S state-copy-ms B heights-copy-ms C bands N peak-rss-mib M":
// A is the whole run over the steps, S the second half of the steps alone.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "erosion.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A rough grid: a sum of a few octaves of hashed values, the lowest fifth levelled to a sea.
std::vector<float> MakeGrid(uint32_t side, float& sea) {
  std::vector<float> h(size_t{side} * side);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      float v = 0, amplitude = 64;
      for (uint32_t cell = side / 4; cell >= 2; cell /= 2, amplitude *= 0.5f) {
        uint64_t z = (uint64_t{x / cell} << 32) ^ (y / cell) ^ (uint64_t{cell} << 48);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        v += amplitude * static_cast<float>((z >> 40) & 0xFFFF) / 65536.0f;
      }
      h[size_t{y} * side + x] = v;
    }
  std::vector<float> sorted = h;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 5, sorted.end());
  sea = sorted[sorted.size() / 5];
  for (float& v : h) v = std::max(v, sea);
  return h;
}

// Copies `arrays` arrays of points floats each, from src to dst, in bands of rows on threads.
double CopyMs(std::vector<std::vector<float>>& src, std::vector<std::vector<float>>& dst, unsigned threads,
              int rounds) {
  const size_t points = src[0].size();
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    std::vector<std::thread> team;
    auto band = [&](unsigned t) {
      const size_t a = points * t / threads, b = points * (t + 1) / threads;
      for (size_t k = 0; k < src.size(); ++k) std::memcpy(dst[k].data() + a, src[k].data() + a, (b - a) * 4);
    };
    for (unsigned t = 1; t < threads; ++t) team.emplace_back(band, t);
    band(0);
    for (auto& th : team) th.join();
  }
  return Seconds(start) * 1e3 / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const char* process = argc == 5 ? argv[4] : "both";
  const bool hydraulic = std::strcmp(process, "hydraulic") == 0, thermal = std::strcmp(process, "thermal") == 0;
  if ((argc != 4 && argc != 5) || !(hydraulic || thermal || std::strcmp(process, "both") == 0)) {
    std::fprintf(stderr, "usage: erosion_steps SIDE STEPS THREADS [both|hydraulic|thermal]\n");
    return 2;
  }
  const uint32_t side = static_cast<uint32_t>(std::atoi(argv[1]));
  const uint32_t steps = static_cast<uint32_t>(std::atoi(argv[2]));
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
  float sea = 0;
  HeightGrid grid;
  grid.heights = MakeGrid(side, sea);
  grid.cols = grid.rows = side;
  grid.has_sea = true;
  grid.sea_height = sea;
  ErosionSettings settings;
  settings.steps = steps;
  settings.threads = threads;
  if (hydraulic) settings.thermal_rate = 0;
  if (thermal) settings.rain = 0;
  // The steady pace: the second half of the steps, from the report of the middle one to
  // that of the last, without the set-up (allocation, first touch, the first rain) that the
  // whole run's mean includes. Steps run in passes of a few and are reported together at a
  // pass's end, so STEPS / 2 should be a multiple of 4.
  std::chrono::steady_clock::time_point middle, end;
  auto start = std::chrono::steady_clock::now();
  const ErosionReport report = ErodeGrid(grid, settings, nullptr, [&](uint32_t done) {
    if (done == steps / 2) middle = std::chrono::steady_clock::now();
    if (done == steps) end = std::chrono::steady_clock::now();
  });
  const double step_ms = Seconds(start) * 1e3 / steps;
  const double steady_ms =
      steps >= 2 ? std::chrono::duration<double>(end - middle).count() * 1e3 / (steps - steps / 2) : step_ms;

  const size_t points = size_t{side} * side;
  std::vector<std::vector<float>> state(7, std::vector<float>(points, 1.0f)), copy(7, std::vector<float>(points));
  CopyMs(state, copy, threads, 1);  // first touch
  const double state_ms = CopyMs(state, copy, threads, 10);
  std::vector<std::vector<float>> one(1, std::vector<float>(points, 1.0f)), one_copy(1, std::vector<float>(points));
  CopyMs(one, one_copy, threads, 1);
  const double heights_ms = CopyMs(one, one_copy, threads, 10);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("step-ms %.3f steady-step-ms %.3f state-copy-ms %.3f heights-copy-ms %.3f bands %u peak-rss-mib %.0f\n",
              step_ms, steady_ms, state_ms, heights_ms, report.bands, usage.ru_maxrss / 1024.0);
  return 0;
}
