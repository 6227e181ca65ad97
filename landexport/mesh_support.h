// What the mesh writers share (glb_writer.cpp, obj_writer.cpp, ply_writer.cpp,
// stl_writer.cpp and the grouping in mesh_groups.cpp): vectors of three floats, the kept
// vertices and their normals, the turn to a Y-up frame, text formatted on all cores and
// written in order, and number formatting. Private to landexport's writers.
#pragma once

#include <meshoptimizer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "parallel.h"
#include "step_progress.h"

#ifndef LANDEXPORT_VERSION
#define LANDEXPORT_VERSION "0"
#endif
#include "mesh_outputs.h"

namespace mesh_support {

// ---------------------------------------------------------------------------------------
// Vectors of three floats, in double.

struct Vec3 {
  double x, y, z;
};

[[gnu::always_inline]] inline Vec3 At(const float* p, uint32_t v) { return {p[size_t{v} * 3], p[size_t{v} * 3 + 1], p[size_t{v} * 3 + 2]}; }
[[gnu::always_inline]] inline Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[gnu::always_inline]] inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The face's normal scaled by twice its area.
[[gnu::always_inline]] inline Vec3 FaceNormal(const float* p, uint32_t a, uint32_t b, uint32_t c) {
  Vec3 pa = At(p, a);
  return Cross(Minus(At(p, b), pa), Minus(At(p, c), pa));
}

// Scales to length 1; a zero vector (a vertex or face without area) becomes `none`.
inline void Normalise(Vec3 n, float out[3], Vec3 none = {0, 0, 1}) {
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(len > 0)) {
    out[0] = static_cast<float>(none.x), out[1] = static_cast<float>(none.y), out[2] = static_cast<float>(none.z);
    return;
  }
  out[0] = static_cast<float>(n.x / len);
  out[1] = static_cast<float>(n.y / len);
  out[2] = static_cast<float>(n.z / len);
}

inline uint32_t KeptCount(const Landscape& land, const MeshGroups& mesh) {
  return mesh.kept.empty() ? land.vertex_count : static_cast<uint32_t>(mesh.kept.size());
}

inline uint32_t KeptVertex(const MeshGroups& mesh, uint32_t v) { return mesh.kept.empty() ? v : mesh.kept[v]; }

// The scene position of each written vertex.
inline FillVector<float> KeptPositions(const Landscape& land, const MeshGroups& mesh) {
  const uint32_t count = KeptCount(land, mesh);
  FillVector<float> p(size_t{count} * 3);
  RunRanges(count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v)
      std::memcpy(&p[v * 3], &land.positions[size_t{KeptVertex(mesh, uint32_t(v))} * 3], 12);
  });
  return p;
}

// The normal at vertex k = y * n + x of landgen's grid: the sum of the normals of the six
// faces around it (fewer at the edges), weighted by their areas, in the scene's frame.
[[gnu::always_inline]] inline void GridVertexNormal(const float* p, uint32_t n, uint32_t x, uint32_t y, float out[3]) {
  const uint32_t k = y * n + x;
  Vec3 sum{0, 0, 0};
  auto add = [&](uint32_t a, uint32_t b, uint32_t c) __attribute__((always_inline)) {
    Vec3 f = FaceNormal(p, a, b, c);
    sum = {sum.x + f.x, sum.y + f.y, sum.z + f.z};
  };
  // The cells around (x, y) and their faces that touch it.
  if (x + 1 < n && y + 1 < n) add(k, k + 1, k + n);                 // cell (x, y), first
  if (x > 0 && y + 1 < n) add(k - 1, k, k + n - 1), add(k, k + n, k + n - 1);  // cell (x-1, y)
  if (x + 1 < n && y > 0) add(k - n, k - n + 1, k), add(k - n + 1, k + 1, k);  // cell (x, y-1)
  if (x > 0 && y > 0) add(k - n, k, k - 1);                         // cell (x-1, y-1), second
  Normalise(sum, out);
}

// Per-vertex normals in the scene's frame: the sum of the normals of the faces around each
// vertex, weighted by their areas. On landgen's grid the six faces around each vertex are
// known, so the vertices are done on all cores.
inline FillVector<float> VertexNormals(const Landscape& land, const MeshGroups& mesh, const FillVector<float>& positions) {
  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  FillVector<float> normals(size_t{count} * 3);
  const float* p = positions.data();
  if (mesh.kept.empty() && land.faces_follow_grid) {
    const uint32_t n = land.grid_size;
    RunRanges(n, 8, [&](size_t begin, size_t end) {
      for (uint32_t y = uint32_t(begin); y < end; ++y)
        for (uint32_t x = 0; x < n; ++x) GridVertexNormal(p, n, x, y, &normals[(size_t{y} * n + x) * 3]);
    });
    return normals;
  }
  std::vector<double> sums(size_t{count} * 3, 0.0);
  const size_t triangles = mesh.corners.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* c = &mesh.corners[t * 3];
    Vec3 f = FaceNormal(p, c[0], c[1], c[2]);
    for (int i = 0; i < 3; ++i) {
      double* s = &sums[size_t{c[i]} * 3];
      s[0] += f.x, s[1] += f.y, s[2] += f.z;
    }
  }
  RunRanges(count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) Normalise({sums[v * 3], sums[v * 3 + 1], sums[v * 3 + 2]}, &normals[v * 3]);
  });
  return normals;
}

// From the scene's Z-up frame to glTF's and OBJ's Y-up one: (X, Y, Z) -> (X, Z, -Y), a
// rotation, so the faces keep their turn. -0 is written as 0.
[[gnu::always_inline]] inline void ToYUp(const float xyz[3], float out[3]) {
  const float y = xyz[1];
  out[0] = xyz[0];
  out[1] = xyz[2];
  out[2] = y == 0 ? 0.0f : -y;
}

inline void ToYUp(FillVector<float>& xyz) {
  RunRanges(xyz.size() / 3, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) ToYUp(&xyz[v * 3], &xyz[v * 3]);
  });
}

// Simplifies the triangles [first, first + count) of corners to about ratio of them, the
// borders locked. Gives the triangles kept.
inline std::vector<uint32_t> SimplifyTriangles(const float* positions, uint32_t vertices, const uint32_t* corners,
                                        size_t count, double ratio) {
  const size_t indices = count * 3;
  size_t target = static_cast<size_t>(std::llround(count * ratio)) * 3;
  target = std::max<size_t>(target, 3);
  std::vector<uint32_t> out(indices);
  size_t kept = meshopt_simplify(out.data(), corners, indices, positions, vertices, 12, target, 1.0f,
                                 meshopt_SimplifyLockBorder, nullptr);
  out.resize(kept);
  return out;
}

// ---------------------------------------------------------------------------------------
// Text formatted on all cores and written in order.

// Formats items [0, count) in pieces of `piece`, format(begin, end, text) appending the text
// of each piece, a batch of pieces at a time, and writes them in order.
template <typename Format>
inline bool WriteFormatted(OutputFile& out, size_t count, size_t piece, Format format) {
  const size_t batch = size_t{ThreadCount()} * 2;
  std::vector<std::string> texts(batch);
  for (size_t first = 0; first < count; first += batch * piece) {
    const size_t pieces = std::min(batch, (count - first + piece - 1) / piece);
    RunParts(pieces, [&](size_t i) {
      texts[i].clear();
      size_t begin = first + i * piece;
      format(begin, std::min(count, begin + piece), texts[i]);
    });
    for (size_t i = 0; i < pieces; ++i)
      if (!WriteOutput(out, texts[i])) return false;
    AddProgress(std::min(count - first, batch * piece));
  }
  return true;
}

// The shortest text that reads back as the same float.
inline void AppendFloat(std::string& text, float value) {
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

inline void AppendCount(std::string& text, uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// sRGB 0..255 to the linear 0..1 that glTF's colour factors hold.
inline double Linear(uint8_t c) {
  double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

template <typename T>
inline void PutLittle(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);  // x86-64 is little-endian
}

}  // namespace mesh_support
