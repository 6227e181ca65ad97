#include "mesh_outputs.h"
#include "grid_faces.h"
#include "mesh_support.h"
#include "terminal_text.h"

using namespace mesh_support;

// ---------------------------------------------------------------------------------------
// STL, binary: the surface, four walls and a base, one closed solid with outward normals.

uint64_t StlTriangleCount(uint64_t surface, uint32_t n) { return surface + 12 * uint64_t{n} - 14; }

namespace {

// The closed solid: the grid's points and a base point under every point of its outline
// (the south row, the north row, then the inner points of the west and the east column),
// and the triangles of the surface, the walls and the base.
struct StlSolid {
  uint32_t n = 0;           // the grid's side
  uint32_t first_base = 0;  // the first base point
  std::vector<float> p;
  std::vector<uint32_t> triangles;

  uint32_t Under(uint32_t x, uint32_t y) const {
    if (y == 0) return first_base + x;
    if (y == n - 1) return first_base + n + x;
    return first_base + 2 * n + (x == 0 ? 0 : n - 2) + (y - 1);
  }
  void Add(uint32_t a, uint32_t b, uint32_t c) { triangles.insert(triangles.end(), {a, b, c}); }
};

// The points with the base points, and the surface: the grid's faces, whatever the
// scene's faces are, simplified when asked.
StlSolid MakeStlSurface(const Landscape& land, double ratio, double base) {
  StlSolid s;
  s.n = land.grid_size;
  s.first_base = land.vertex_count;
  s.p.assign(land.positions.begin(), land.positions.end());
  const float zb = static_cast<float>(double(land.zmin) - base);
  auto add_base_point = [&](uint32_t x, uint32_t y) {
    const size_t k = size_t{y} * s.n + x;
    s.p.insert(s.p.end(), {s.p[k * 3], s.p[k * 3 + 1], zb});
  };
  for (uint32_t y : {0u, s.n - 1})
    for (uint32_t x = 0; x < s.n; ++x) add_base_point(x, y);
  for (uint32_t x : {0u, s.n - 1})
    for (uint32_t y = 1; y + 1 < s.n; ++y) add_base_point(x, y);
  {
    Block<uint32_t> grid;
    MakeGridFaces(s.n, grid);
    s.triangles.assign(grid.begin(), grid.end());
  }
  if (ratio > 0 && ratio < 1)
    s.triangles = SimplifyTriangles(land.positions.begin(), land.vertex_count, s.triangles.data(),
                                    s.triangles.size() / 3, ratio);
  return s;
}

// Each wall is a strip: every two neighbouring outline points t0, t1 (t1 one step east
// or north) and the base points b0, b1 under them make two triangles, wound outward.
// Walking east or north, (b0, b1, t1, t0) turns outward on the south and the east wall;
// the north and the west wall take it the other way round. The surface walks each
// outline edge one way and its wall the other, so the solid is closed.
void AddStlWalls(StlSolid& s) {
  const uint32_t n = s.n;
  auto wall = [&](bool along_x, uint32_t fixed, bool reversed) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      const uint32_t x0 = along_x ? i : fixed, y0 = along_x ? fixed : i;
      const uint32_t x1 = along_x ? i + 1 : fixed, y1 = along_x ? fixed : i + 1;
      const uint32_t t0 = y0 * n + x0, t1 = y1 * n + x1, b0 = s.Under(x0, y0), b1 = s.Under(x1, y1);
      if (reversed)
        s.Add(b1, b0, t0), s.Add(b1, t0, t1);
      else
        s.Add(b0, b1, t1), s.Add(b0, t1, t0);
    }
  };
  wall(true, 0, false);      // south: row 0
  wall(false, n - 1, false);  // east: the last column
  wall(true, n - 1, true);    // north: the last row
  wall(false, 0, true);       // west: column 0
}

// The base, facing down: a strip between two chains of base points from the south-west
// corner to the north-east one, one along the south and the east edge, the other along
// the west and the north edge. Step k of both lies on the line x + y = k of the grid, so
// the strip's quads are the bands between those lines, side by side; the first and the
// last band are triangles.
void AddStlBase(StlSolid& s) {
  const uint32_t n = s.n;
  auto chain_a = [&](uint32_t k) { return k < n ? s.Under(k, 0) : s.Under(n - 1, k - (n - 1)); };
  auto chain_b = [&](uint32_t k) { return k < n ? s.Under(0, k) : s.Under(k - (n - 1), n - 1); };
  for (uint32_t k = 0; k + 1 < 2 * n - 1; ++k) {
    const uint32_t a0 = chain_a(k), a1 = chain_a(k + 1), b0 = chain_b(k), b1 = chain_b(k + 1);
    if (a1 != b1) s.Add(b0, b1, a1);
    if (a0 != b0) s.Add(b0, a1, a0);
  }
}

// The 84-byte header and a 50-byte record per triangle, made in batches on all cores.
bool WriteStlRecords(const Landscape& land, const StlSolid& s, OutputFile& out) {
  const size_t count = s.triangles.size() / 3;
  unsigned char header[84] = {};
  // The name escaped, and cut at the 80 bytes where a character starts: the title stays
  // text without control bytes, well-formed UTF-8.
  std::string title = "landexport " LANDEXPORT_VERSION ": " + EscapeControlBytes(land.object_name);
  size_t length = std::min<size_t>(title.size(), 80);
  while (length < title.size() && (static_cast<unsigned char>(title[length]) & 0xC0) == 0x80) --length;
  std::memcpy(header, title.data(), length);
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
        const uint32_t* c = &s.triangles[t * 3];
        float normal[3];
        // A facet without area (three border points in a row, left by --simplify) has
        // the zero normal, as readers of STL compute it.
        Normalise(FaceNormal(s.p.data(), c[0], c[1], c[2]), normal, {0, 0, 0});
        std::memcpy(r, normal, 12);
        for (int k = 0; k < 3; ++k) std::memcpy(r + 12 + k * 12, &s.p[size_t{c[k]} * 3], 12);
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

}  // namespace

bool WriteStl(const Landscape& land, double ratio, double base, OutputFile& out) {
  StlSolid solid = MakeStlSurface(land, ratio, base);
  AddStlWalls(solid);
  AddStlBase(solid);
  return WriteStlRecords(land, solid, out);
}
