/*
 * Writes two triangles per grid cell at an offset computed from the cell's position, so ranges of
 * rows fill disjoint slots in parallel.
 */
#include "grid_faces.h"

#include "parallel.h"

void MakeGridFaces(uint32_t n, Block<uint32_t>& faces) {
  const size_t cells = size_t{n - 1} * (n - 1);
  faces.Resize(cells * 6);
  uint32_t* f = faces.begin();
  RunRanges(n - 1, 16, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x + 1 < n; ++x) {
        uint32_t* cell = f + (y * (n - 1) + x) * 6;
        // For n = 4, cell (1, 2) gives 9, 10, 13 and 10, 14, 13.
        const uint32_t k = static_cast<uint32_t>(y * n + x);
        cell[0] = k;
        cell[1] = k + 1;
        cell[2] = k + n;
        cell[3] = k + 1;
        cell[4] = k + n + 1;
        cell[5] = k + n;
      }
  });
}
