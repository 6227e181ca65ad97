// Growth benchmark of landgen's terrain synthesis (bench/landgen_growth.sh runs it; not a test).
//
//   landgen_growth SPLITS SEED THREADS [VARIABLE]
//
// Makes the matrix as landgen does (CreateMatrix, SeedCorners), grows it with Displace over
// the whole grid, measures the heights and levels the sea at 0.40, with THREADS threads
// (1: the serial recursion and one-thread passes), and prints one line: the seconds of the
// fill (CreateMatrix: the allocation and the first touch), of the growth (Displace alone),
// of MeasureHeights and of AddElements, each timed by the monotonic clock around that call
// alone; how the grid was grown; a checksum of the grown matrix's float bits (before the
// levelling); and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synthesis.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* PathName(GrowthPath path) {
  switch (path) {
    case GrowthPath::Recursion: return "recursion";
    case GrowthPath::Blocks: return "blocks";
    case GrowthPath::BlocksAfterMarker: return "blocks-after-marker";
    case GrowthPath::RecursionAfterMarker: return "recursion-after-marker";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: landgen_growth SPLITS SEED THREADS [VARIABLE]\n");
    return 2;
  }
  const int splits = std::atoi(argv[1]);
  const uint16_t seed = static_cast<uint16_t>(std::atoi(argv[2]));
  const unsigned threads = static_cast<unsigned>(std::atoi(argv[3]));
  const float variable = argc > 4 ? std::strtof(argv[4], nullptr) : 2.0f;
  if (splits < 1 || splits > 15 || threads < 1) return 2;
  const uint32_t N = 1u << splits;
  const uint32_t count = N * N;
  const double max_variance = std::pow(static_cast<double>(variable), splits);

  auto start = std::chrono::steady_clock::now();
  float* matrix = CreateMatrix(count, threads);
  const double fill = SecondsSince(start);
  if (matrix == nullptr) {
    std::fprintf(stderr, "landgen_growth: no memory for the matrix\n");
    return 1;
  }
  SeedCorners(matrix, N, max_variance, seed);
  start = std::chrono::steady_clock::now();
  Displace(0, 0, static_cast<int32_t>(N - 1), static_cast<int32_t>(N - 1), static_cast<float>(max_variance),
           matrix, N, variable, threads);
  const double growth = SecondsSince(start);
  uint64_t sum = 14695981039346656037ull;  // FNV-1a of the bits
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &matrix[i], sizeof bits);
    for (int k = 0; k < 4; ++k) sum = (sum ^ ((bits >> (8 * k)) & 0xFFu)) * 1099511628211ull;
  }
  HeightLevels levels;
  start = std::chrono::steady_clock::now();
  MeasureHeights(matrix, count, levels, threads);
  const double measure = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  const ElementsResult result = AddElements(matrix, count, 0.40f, 1.00f, levels, threads);
  const double level = SecondsSince(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("splits %d seed %u threads %u fill %.4f growth %.4f measure %.4f level %.4f path %s "
              "checksum %016llx levels %s peak-rss-mib %ld\n",
              splits, seed, threads, fill, growth, measure, level, PathName(LastGrowthPath()),
              static_cast<unsigned long long>(sum), result == ElementsResult::Ok ? "ok" : "refused",
              usage.ru_maxrss / 1024);
  FreeMatrix(matrix);
  return 0;
}
