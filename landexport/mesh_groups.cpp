#include "mesh_outputs.h"

#include <meshoptimizer.h>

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

}  // namespace

MeshGroups GroupFaces(const Landscape& land, double ratio, bool copy_corners) {
  MeshGroups mesh;
  const bool simplify = ratio > 0 && ratio < 1;
  mesh.in_landscape = !copy_corners && !simplify && land.faces_follow_grid;
  SortFacesByMaterial(land, mesh, !mesh.in_landscape);
  if (simplify) {
    FillVector<uint32_t> corners;
    std::vector<size_t> starts;
    const float* p = land.positions.begin();
    for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g) {
      starts.push_back(corners.size() / 3);
      std::vector<uint32_t> kept =
          SimplifyTriangles(p, land.vertex_count, &mesh.corners[mesh.group_start[g] * 3],
                            mesh.group_start[g + 1] - mesh.group_start[g], ratio);
      corners.insert(corners.end(), kept.begin(), kept.end());
    }
    starts.push_back(corners.size() / 3);
    mesh.corners = std::move(corners);
    mesh.group_start = std::move(starts);
    DropUnusedVertices(land, mesh);
  }
  return mesh;
}
