#include "mesh_outputs.h"
#include "grid_faces.h"
#include "mesh_support.h"

using namespace mesh_support;

// ---------------------------------------------------------------------------------------
// STL, binary: the surface, four walls and a base, one closed solid with outward normals.

uint64_t StlTriangleCount(uint64_t surface, uint32_t n) { return surface + 4 * uint64_t{n} + 2; }

bool WriteStl(const Landscape& land, double ratio, double base, OutputFile& out) {
  const uint32_t n = land.grid_size;
  std::vector<float> p(land.positions.begin(), land.positions.end());
  // The base's corners, under the grid's corners.
  const float zb = static_cast<float>(double(land.zmin) - base);
  const uint32_t sw = land.vertex_count, se = sw + 1, ne = sw + 2, nw = sw + 3;
  for (uint32_t corner : {0u, n - 1, n * n - 1, n * (n - 1)}) {
    p.push_back(p[size_t{corner} * 3]);
    p.push_back(p[size_t{corner} * 3 + 1]);
    p.push_back(zb);
  }
  // The surface is the grid's faces, whatever the scene's faces are.
  std::vector<uint32_t> triangles;
  {
    Block<uint32_t> grid;
    MakeGridFaces(n, grid);
    triangles.assign(grid.begin(), grid.end());
  }
  if (ratio > 0 && ratio < 1)
    triangles = SimplifyTriangles(land.positions.begin(), land.vertex_count, triangles.data(), triangles.size() / 3, ratio);
  // Each wall: the border from one corner to the other, fanned to the two base corners
  // under its ends, the first half of the border to the first and the rest to the second,
  // and one triangle between. `reversed` when the surface runs along the border the other
  // way, so that every edge is walked once each way.
  auto wall = [&](uint32_t first, uint32_t step, uint32_t base_first, uint32_t base_last, bool reversed) {
    const uint32_t middle = (n - 1) / 2;
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) { triangles.insert(triangles.end(), {a, b, c}); };
    for (uint32_t i = 0; i + 1 < n; ++i) {
      uint32_t t0 = first + i * step, t1 = t0 + step;
      uint32_t under = i < middle ? base_first : base_last;
      if (reversed) add(t1, t0, under); else add(t0, t1, under);
    }
    uint32_t tm = first + middle * step;
    if (reversed) add(tm, base_first, base_last); else add(tm, base_last, base_first);
  };
  wall(0, 1, sw, se, true);                // south: row 0, west to east
  wall(n * (n - 1), 1, nw, ne, false);      // north: the last row, west to east
  wall(0, n, sw, nw, false);               // west: column 0, row 0 onwards
  wall(n - 1, n, se, ne, true);            // east: the last column
  triangles.insert(triangles.end(), {se, sw, nw, se, nw, ne});  // the base, facing down

  const size_t count = triangles.size() / 3;
  unsigned char header[84] = {};
  std::string title = "landexport " LANDEXPORT_VERSION ": " + land.object_name;
  std::memcpy(header, title.data(), std::min<size_t>(title.size(), 80));
  PutLittle<uint32_t>(header + 80, static_cast<uint32_t>(count));
  if (!WriteOutput(out, header, sizeof header)) return false;
  SetProgressStep("writing " + out.path, count);
  constexpr size_t Piece = 1 << 15;
  const size_t batch = size_t{ThreadCount()} * 2;
  std::vector<std::vector<unsigned char>> records(batch, std::vector<unsigned char>(Piece * 50));
  for (size_t first = 0; first < count; first += batch * Piece) {
    const size_t pieces = std::min(batch, (count - first + Piece - 1) / Piece);
    RunParts(pieces, [&](size_t i) {
      const size_t begin = first + i * Piece, end = std::min(count, begin + Piece);
      for (size_t t = begin; t < end; ++t) {
        unsigned char* r = &records[i][(t - begin) * 50];
        const uint32_t* c = &triangles[t * 3];
        float normal[3];
        // A facet without area (three border points in a row, left by --simplify) has
        // the zero normal, as readers of STL compute it.
        Normalise(FaceNormal(p.data(), c[0], c[1], c[2]), normal, {0, 0, 0});
        std::memcpy(r, normal, 12);
        for (int k = 0; k < 3; ++k) std::memcpy(r + 12 + k * 12, &p[size_t{c[k]} * 3], 12);
        r[48] = r[49] = 0;
      }
    });
    for (size_t i = 0; i < pieces; ++i) {
      const size_t begin = first + i * Piece, end = std::min(count, begin + Piece);
      if (!WriteOutput(out, records[i].data(), (end - begin) * 50)) return false;
    }
    AddProgress(std::min(count - first, batch * Piece));
  }
  return true;
}
