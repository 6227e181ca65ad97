/*
 * Classifies a filled landscape: its height range, whether its vertices form a square grid,
 * whether a face has a material, and whether its faces are the grid's. The vertex test runs first,
 * because the face test relies on its grid_size. Scans run over ranges in parallel and meet in
 * atomics; an empty face block means the grid's faces were left out.
 */
#include "scene_shape.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "grid_faces.h"
#include "parallel.h"
#include "scene_reader.h"

namespace {

struct Range {
  // Inverted infinities make an empty range, so a slot no callback claims changes nothing in the
  // final fold.
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
};

// The lowest and highest Z, and whether the n x n vertices lie in rows and columns that
// rise (square: the count is n * n).
void FindHeightsAndGrid(Landscape& land, uint32_t n, bool square) {
  const float* p = land.positions.begin();
  const size_t count = land.vertex_count;
  std::atomic<bool> grid{true};
  std::vector<Range> ranges(ThreadCount() * 4 + 2);
  std::atomic<size_t> range_slot{0};
  // Row 0 must rise in X at one Y, since later rows are only compared with it; the negated test
  // also rejects NaN.
  for (uint32_t x = 1; square && x < n; ++x)
    if (!(p[x * 3] > p[(x - 1) * 3]) || p[x * 3 + 1] != p[1]) grid = false;
  RunRanges(count, 65536, [&](size_t begin, size_t end) {
    Range r;
    bool ok = square;
    for (size_t k = begin; k < end; ++k) {
      float z = p[k * 3 + 2];
      r.low = std::min(r.low, z);
      r.high = std::max(r.high, z);
      if (ok) {
        size_t x = k % n, y = k / n;
        // With n = 3, vertex 5 (x 2, y 1) needs vertex 2's X, vertex 3's Y, and a Y above vertex
        // 2's.
        ok = p[k * 3] == p[x * 3] && p[k * 3 + 1] == p[y * n * 3 + 1] && (y == 0 || p[k * 3 + 1] > p[(k - n) * 3 + 1]);
      }
    }
    if (!ok) grid = false;
    ranges[range_slot++] = r;
  });
  Range all;
  for (const Range& r : ranges) {
    all.low = std::min(all.low, r.low);
    all.high = std::max(all.high, r.high);
  }
  land.zmin = all.low;
  land.zmax = all.high;
  land.grid_size = square && grid ? n : 0;
}

bool AnyMaterial(const Landscape& land) {
  std::atomic<bool> named{false};
  RunRanges(land.face_count, 1 << 18, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; ++f)
      if (land.face_material[f] != NoMaterial) {
        named = true;
        return;
      }
  });
  return named;
}

// The stored faces are landgen's on the n x n grid.
bool FacesFollowGrid(const Landscape& land, uint32_t n) {
  std::atomic<bool> follows{true};
  const uint32_t* f = land.faces.begin();
  RunRanges(n - 1, 16, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end && follows; ++y)
      for (uint32_t x = 0; x + 1 < n; ++x) {
        // Six corners per cell: with n = 3, cell x 0, y 1 starts at corner 12 and must hold 3 4 6,
        // 4 7 6.
        const uint32_t* cell = f + (y * (n - 1) + x) * 6;
        const uint32_t k = static_cast<uint32_t>(y * n + x);
        if (cell[0] != k || cell[1] != k + 1 || cell[2] != k + n || cell[3] != k + 1 || cell[4] != k + n + 1 ||
            cell[5] != k + n) {
          follows = false;
          return;
        }
      }
  });
  return follows;
}

}  // namespace

void FindGridShape(Landscape& land) {
  const size_t count = land.vertex_count;
  const uint32_t n = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(count))));
  // Ten vertices round to n = 3, and 9 is not 10, so they are no square.
  FindHeightsAndGrid(land, n, n >= 2 && uint64_t{n} * n == count);
  land.has_materials = AnyMaterial(land);
  // Faces left out by the reader are the grid's; on vertices that are no grid they are
  // made after all.
  if (land.faces.size == 0) {
    land.faces_follow_grid = land.grid_size != 0;
    if (!land.faces_follow_grid) MakeGridFaces(n, land.faces);
    return;
  }
  // The count is compared first, so the corner scan stays within the stored faces.
  land.faces_follow_grid =
      land.grid_size != 0 && land.face_count == 2 * uint64_t{n - 1} * (n - 1) && FacesFollowGrid(land, n);
}
