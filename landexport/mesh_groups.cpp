#include "mesh_outputs.h"

#include <meshoptimizer.h>

#include <array>
#include <limits>

#include "mesh_support.h"

using namespace mesh_support;

namespace {

// The material number each group stands for, in the order the groups are written.
std::vector<uint8_t> GroupOrder(const Landscape& land) {
  std::vector<uint8_t> order;
  for (size_t m = 0; m < land.materials.size(); ++m) order.push_back(static_cast<uint8_t>(m));
  order.push_back(NoMaterial);
  return order;
}

// Faces sorted by material, on all cores: each range of faces counts its materials, the
// counts give every range its place in every group, and the ranges copy their faces there
// (when copy is set; else only the groups are laid out).
void SortFacesByMaterial(const Landscape& land, MeshGroups& mesh, bool copy) {
  const size_t faces = land.face_count;
  const size_t ranges = std::min<size_t>(ThreadCount() * 4, std::max<size_t>(1, faces / 4096));
  const size_t piece = (faces + ranges - 1) / ranges;
  std::vector<std::array<size_t, 256>> counts(ranges);
  RunParts(ranges, [&](size_t r) {
    counts[r].fill(0);
    for (size_t f = r * piece; f < std::min(faces, (r + 1) * piece); ++f) ++counts[r][land.face_material[f]];
  });
  std::vector<uint8_t> order = GroupOrder(land);
  std::vector<std::array<size_t, 256>> place(ranges);
  size_t at = 0;
  mesh.group_start.clear();
  mesh.group_material.clear();
  for (uint8_t m : order) {
    size_t group_size = 0;
    for (size_t r = 0; r < ranges; ++r) group_size += counts[r][m];
    if (group_size == 0) continue;
    mesh.group_start.push_back(at);
    mesh.group_material.push_back(m);
    for (size_t r = 0; r < ranges; ++r) {
      place[r][m] = at;
      at += counts[r][m];
    }
  }
  mesh.group_start.push_back(at);
  if (!copy) return;
  mesh.corners.resize(faces * 3);
  RunParts(ranges, [&](size_t r) {
    std::array<size_t, 256> next = place[r];
    for (size_t f = r * piece; f < std::min(faces, (r + 1) * piece); ++f) {
      size_t t = next[land.face_material[f]]++;
      FaceCorners(land, f, &mesh.corners[t * 3]);
    }
  });
}

// Counts each group's vertices word by word: before, count and first from bits.
void CountGroupVertices(GroupVertexSets& s, size_t groups) {
  s.before.resize(groups * s.words);
  s.count.assign(groups, 0);
  RunParts(groups, [&](size_t g) {
    uint32_t total = 0;
    for (size_t w = g * s.words; w < (g + 1) * s.words; ++w) {
      s.before[w] = total;
      total += static_cast<uint32_t>(__builtin_popcountll(s.bits[w]));
    }
    s.count[g] = total;
  });
  s.first.assign(groups + 1, 0);
  for (size_t g = 0; g < groups; ++g) s.first[g + 1] = s.first[g] + s.count[g];
}

// The vertex sets of triangles grouped in corners, over vertices [0, vertices).
GroupVertexSets VertexSetsOfCorners(uint32_t vertices, const uint32_t* corners, const std::vector<size_t>& group_start) {
  GroupVertexSets s;
  const size_t groups = group_start.size() - 1;
  s.words = (size_t{vertices} + 63) / 64;
  s.bits.assign(groups * s.words, 0);
  RunParts(groups, [&](size_t g) {
    uint64_t* bits = &s.bits[g * s.words];
    for (size_t i = group_start[g] * 3; i < group_start[g + 1] * 3; ++i)
      bits[corners[i] / 64] |= uint64_t{1} << (corners[i] % 64);
  });
  CountGroupVertices(s, groups);
  return s;
}

// The vertex sets of landgen's grid faces left in the landscape: each vertex is in the
// groups of the six faces around it (fewer at the edges), done 64 vertices at a time.
GroupVertexSets VertexSetsOfGrid(const Landscape& land, const MeshGroups& mesh) {
  GroupVertexSets s;
  const uint32_t n = land.grid_size;
  const size_t groups = mesh.group_start.size() - 1;
  std::array<uint16_t, 256> group_of{};
  for (size_t g = 0; g < groups; ++g) group_of[mesh.group_material[g]] = static_cast<uint16_t>(g);
  s.words = (size_t{n} * n + 63) / 64;
  s.bits.assign(groups * s.words, 0);
  const uint8_t* material = land.face_material.begin();
  RunRanges(s.words, 64, [&](size_t begin, size_t end) {
    for (size_t w = begin; w < end; ++w)
      for (uint32_t v = uint32_t(w * 64); v < std::min<uint64_t>(uint64_t{n} * n, (w + 1) * 64); ++v) {
        const uint32_t x = v % n, y = v / n;
        const uint64_t bit = uint64_t{1} << (v % 64);
        auto in = [&](size_t f) { s.bits[group_of[material[f]] * s.words + w] |= bit; };
        auto cell = [&](uint32_t cx, uint32_t cy) { return (size_t{cy} * (n - 1) + cx) * 2; };
        if (x + 1 < n && y + 1 < n) in(cell(x, y));
        if (x > 0 && y + 1 < n) in(cell(x - 1, y)), in(cell(x - 1, y) + 1);
        if (x + 1 < n && y > 0) in(cell(x, y - 1)), in(cell(x, y - 1) + 1);
        if (x > 0 && y > 0) in(cell(x - 1, y - 1) + 1);
      }
  });
  CountGroupVertices(s, groups);
  return s;
}

// Keeps only the vertices the triangles use, in their order, and renumbers the corners.
void DropUnusedVertices(const Landscape& land, MeshGroups& mesh) {
  std::vector<uint32_t> remap(land.vertex_count, std::numeric_limits<uint32_t>::max());
  for (uint32_t c : mesh.corners) remap[c] = 0;
  mesh.kept.clear();
  for (uint32_t v = 0; v < land.vertex_count; ++v)
    if (remap[v] == 0) {
      remap[v] = static_cast<uint32_t>(mesh.kept.size());
      mesh.kept.push_back(v);
    }
  for (uint32_t& c : mesh.corners) c = remap[c];
}

// Simplifies the grouped triangles as one mesh with meshoptimizer, so that the share asked
// for is met over the whole surface. Each group has copies of its vertices of its own; the
// simplifier sees two copies at one place as a seam, which it only shortens along itself,
// moving both sides together, and keeps where three groups meet. The grid's outline is
// locked. A collapse moves a copy only onto another copy of the same group, so every
// triangle left is of one group.
void SimplifyGroups(const Landscape& land, MeshGroups& mesh, double ratio) {
  const size_t groups = mesh.group_start.size() - 1;
  GroupVertexSets sets = VertexSetsOfCorners(land.vertex_count, mesh.corners.data(), mesh.group_start);
  const size_t copies = sets.first.back();
  std::vector<uint32_t> vertex_of(copies);
  std::vector<float> positions(copies * 3);
  RunParts(groups, [&](size_t g) {
    size_t c = sets.first[g];
    VisitGroupVertices(sets, g, 0, sets.words, [&](uint32_t v) {
      vertex_of[c] = v;
      std::memcpy(&positions[c * 3], &land.positions[size_t{v} * 3], 12);
      ++c;
    });
  });
  std::vector<uint32_t> corners(mesh.corners.size());
  RunParts(groups, [&](size_t g) {
    for (size_t i = mesh.group_start[g] * 3; i < mesh.group_start[g + 1] * 3; ++i)
      corners[i] = static_cast<uint32_t>(sets.first[g]) + PlaceInGroup(sets, g, mesh.corners[i]);
  });
  std::vector<uint32_t> kept(corners.size());
  const size_t target = std::max<size_t>(1, static_cast<size_t>(std::llround(corners.size() / 3 * ratio))) * 3;
  kept.resize(meshopt_simplify(kept.data(), corners.data(), corners.size(), positions.data(), copies, 12, target,
                               1.0f, meshopt_SimplifyLockBorder, nullptr));
  // The triangles left, group after group in the order the simplifier gives them.
  auto group_of = [&](uint32_t copy) {
    return static_cast<size_t>(std::upper_bound(sets.first.begin(), sets.first.end(), copy) - sets.first.begin() - 1);
  };
  std::vector<size_t> place(groups + 1, 0);
  for (size_t t = 0; t < kept.size() / 3; ++t) ++place[group_of(kept[t * 3]) + 1];
  for (size_t g = 0; g < groups; ++g) place[g + 1] += place[g];
  std::vector<size_t> starts(place.begin(), place.end());
  mesh.corners.resize(kept.size());
  for (size_t t = 0; t < kept.size() / 3; ++t) {
    const size_t at = place[group_of(kept[t * 3])]++;
    for (int i = 0; i < 3; ++i) mesh.corners[at * 3 + i] = vertex_of[kept[t * 3 + i]];
  }
  // A group simplified away altogether is dropped.
  mesh.group_start.clear();
  std::vector<uint8_t> materials;
  for (size_t g = 0; g < groups; ++g)
    if (starts[g + 1] > starts[g]) {
      mesh.group_start.push_back(starts[g]);
      materials.push_back(mesh.group_material[g]);
    }
  mesh.group_start.push_back(starts[groups]);
  mesh.group_material = std::move(materials);
  DropUnusedVertices(land, mesh);
}

}  // namespace

GroupVertexSets mesh_support::FindGroupVertices(const Landscape& land, const MeshGroups& mesh) {
  if (mesh.in_landscape) return VertexSetsOfGrid(land, mesh);
  return VertexSetsOfCorners(KeptCount(land, mesh), mesh.corners.data(), mesh.group_start);
}

MeshGroups GroupFaces(const Landscape& land, double ratio, bool copy_corners) {
  MeshGroups mesh;
  const bool simplify = ratio > 0 && ratio < 1;
  mesh.in_landscape = !copy_corners && !simplify && land.faces_follow_grid;
  SortFacesByMaterial(land, mesh, !mesh.in_landscape);
  if (simplify) SimplifyGroups(land, mesh, ratio);
  return mesh;
}
