// The straightforward writer the benchmark measures landgen against: it grows the same
// landscape as landgen from the same options and LANDGEN_SEED, then writes the file on one
// thread with one fprintf per line (per value in the include file).
//
//   printf_baseline [landgen options]     (LANDGEN_SEED=n in the environment)
//
// No console report; exit status 0, or 1 with a line on standard error.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "options.h"
#include "run_state.h"
#include "synthesis.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "printf_baseline: %s\n", what);
  return 1;
}

// The tests run in order and the first match wins: a mean at or above SnowHeight gives snow even
// when all three corners lie at the sea's level.
const char* MaterialName(const float* h, uint32_t a, uint32_t b, uint32_t c, uint32_t N,
                         const RunParameters& p, const HeightLevels& lv) {
  const float m = static_cast<float>((static_cast<double>(h[a]) + h[b] + h[c]) / 3.0);
  if (m >= lv.SnowHeight) return "WHITE MATTE";
  // Exact equality, so one corner off SeaHeight is enough to make the triangle land.
  if (h[a] == lv.SeaHeight && h[b] == lv.SeaHeight && h[c] == lv.SeaHeight) return "BLUE GLASS";
  const double scale = static_cast<double>(p.ZSize) / lv.HeightRange;
  const uint32_t corner[3] = {a, b, c};
  const double step[3] = {static_cast<double>(p.YSize), static_cast<double>(p.YSize),
                          static_cast<double>(p.XSize)};
  for (int i = 0; i < 3; ++i) {
    // Measures how far a corner lies from the mean, in output units, against half the grid
    // spacing. With N = 4, a size of 100 and scale 1, a deviation of 60 gives 60 * 2 * 4 / 100 =
    // 4.8 and is steep; 50 gives 4.0 and is not.
    const double s = std::fabs(static_cast<double>(h[corner[i]]) - static_cast<double>(m)) *
                     scale * 2 * static_cast<double>(N) / step[i];
    if (s > 4.5) return "BEIGE MATTE";
  }
  return "GREEN MATTE";
}

}  // namespace

int main(int argc, char** argv) {
  const RunParameters p = ReadRunParameters(argc - 1, argv + 1);
  // The clock seeds the run only when LANDGEN_SEED is unset. Both are cut to 16 bits, so 65537
  // seeds like 1, and text without a leading number gives 0.
  uint16_t seed = static_cast<uint16_t>(std::time(nullptr));
  if (const char* text = std::getenv("LANDGEN_SEED")) seed = static_cast<uint16_t>(std::atoi(text));

  const uint32_t N = 1u << p.Iterations;
  // The product fits 32 bits for Iterations up to 15; at 16 it would wrap to 0.
  const uint32_t VertexCount = N * N;
  const uint32_t FaceCount = p.FileType == 1 ? 0 : 2 * (N - 1) * (N - 1);
  const double MaxVariance = std::pow(static_cast<double>(p.Variable), p.Iterations);
  float* h = CreateMatrix(VertexCount, 1);
  if (!h) return Fail("no memory for the matrix");
  SeedCorners(h, N, MaxVariance, seed);
  Displace(0, 0, static_cast<int32_t>(N - 1), static_cast<int32_t>(N - 1),
           static_cast<float>(MaxVariance), h, N, p.Variable, 1);
  HeightLevels lv;
  MeasureHeights(h, VertexCount, lv, 1);
  // Needs the levels MeasureHeights has just filled in, and comes before fopen, so a refused
  // landscape leaves an existing output file untouched.
  if (AddElements(h, VertexCount, p.WaterLevel, p.SnowLevel, lv, 1) != ElementsResult::Ok)
    return Fail("the landscape has no relief or no finite heights");

  std::FILE* f = std::fopen(p.Filename.c_str(), "wb");
  if (!f) return Fail(std::strerror(errno));
  if (p.FileType == 0) {
    std::fprintf(f, "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n");
    std::fprintf(f, "Named object: \"Fractal Mtn\"\r\n");
    std::fprintf(f, "Tri-mesh, Vertices: %lu     Faces: %lu\r\n",
                 static_cast<unsigned long>(VertexCount), static_cast<unsigned long>(FaceCount));
    std::fprintf(f, "Vertex list:\r\n");
    for (uint32_t y = 0; y < N; ++y)
      for (uint32_t x = 0; x < N; ++x) {
        const uint32_t k = y * N + x;
        // Dividing by N, not N - 1, keeps the last vertex short of the full size: N = 4 and XSize
        // 100 give 0, 25, 50, 75. The products are formed in 32 bits before the conversion to
        // double, so they must fit.
        std::fprintf(f, "Vertex %lu:  X: %f     Y: %f     Z: %f\r\n", static_cast<unsigned long>(k),
                     static_cast<double>(x * static_cast<uint32_t>(p.XSize)) / N,
                     static_cast<double>(y * static_cast<uint32_t>(p.YSize)) / N,
                     static_cast<double>(h[k]) * p.ZSize / lv.HeightRange);
      }
    std::fprintf(f, "Face list:\r\n");
    for (uint32_t y = 0; y + 1 < N; ++y)
      for (uint32_t x = 0; x + 1 < N; ++x) {
        // Each grid cell owns two consecutive face numbers. With N = 4, the cell at x = 1, y = 1
        // has faces 8 (5, 6, 9) and 9 (6, 10, 9), which share the diagonal 6-9 and wind the same
        // way.
        const uint32_t face = 2 * (y * (N - 1) + x);
        const uint32_t v[2][3] = {{y * N + x, y * N + x + 1, (y + 1) * N + x},
                                  {y * N + x + 1, (y + 1) * N + x + 1, (y + 1) * N + x}};
        for (uint32_t i = 0; i < 2; ++i) {
          std::fprintf(f, "Face %lu:    A:%lu B:%lu C:%lu AB:1 BC:1 CA:1\r\n",
                       static_cast<unsigned long>(face + i), static_cast<unsigned long>(v[i][0]),
                       static_cast<unsigned long>(v[i][1]), static_cast<unsigned long>(v[i][2]));
          if (p.Materials)
            std::fprintf(f, "Material:\"%s\"\r\n", MaterialName(h, v[i][0], v[i][1], v[i][2], N, p, lv));
        }
      }
  } else if (p.FileType == 1) {
    std::fprintf(f, ";;\r\n;; Varnholt Landscape Mesh File\r\n;;\r\n.fardata\tVH_MESH\r\n");
    std::fprintf(f, "\tVH_DATA\t");
    // Rows of N / 8 values run on through the matrix regardless of its own rows: N = 256 gives
    // 2048 rows of 32.
    for (uint32_t r = 0; r < 8 * N; ++r) {
      std::fprintf(f, "db ");
      for (uint32_t i = 0; i < N / 8; ++i) {
        const uint32_t k = r * (N / 8) + i;
        // Heights count from the sea here, unlike the Z values of the mesh. The fraction is
        // dropped and the low 8 bits kept, so 300.7 is written as 44.
        const double d = (static_cast<double>(h[k]) - lv.SeaHeight) * p.ZSize / lv.HeightRange;
        std::fprintf(f, i + 1 < N / 8 ? "%2u," : "%2u\r\n\t\t",
                     static_cast<unsigned>(static_cast<int32_t>(d)) & 0xFFu);
      }
    }
  }
  // Read before fclose, which ends the stream's life. Buffered bytes may fail only when fclose
  // flushes them, so both results count.
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) return Fail("the file could not be written");
  FreeMatrix(h);
  return 0;
}
