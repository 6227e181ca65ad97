/*
 * Writes the mesh as a text header, fixed 15-byte vertex records and fixed 13-byte face records.
 * It first lists the materials of the faces around each vertex, then fills the vertex records in
 * parallel from that list, and finally sends the faces in pieces. Positions are copied as the
 * landscape has them, without the turn to Y up.
 */
#include "mesh_outputs.h"
#include "mesh_support.h"
#include "terminal_text.h"

using namespace mesh_support;

// ---------------------------------------------------------------------------------------
// PLY, binary little-endian, with a colour per vertex: the material that most of the
// vertex's faces have (water first on a tie, then the material table's order), or without
// materials the ground colour by height.

bool WritePly(const Landscape& land, const MeshGroups& mesh, OutputFile& out) {
  const uint32_t vertices = KeptCount(land, mesh);
  const size_t triangles = mesh.corners.size() / 3;
  // Faces around each vertex: counts, then each vertex's run in one list.
  std::vector<uint32_t> first(size_t{vertices} + 1, 0);
  // Counting one place further on lets the running sum below turn counts into starts: for vertices
  // with 2, 1 and 3 corners, first becomes 0, 2, 3, 6, and vertex 1 has the run from 2 up to 3.
  for (uint32_t c : mesh.corners) ++first[c + 1];
  for (size_t v = 0; v < vertices; ++v) first[v + 1] += first[v];
  std::vector<uint8_t> around(mesh.corners.size());
  {
    // A copy of the starts moves forward as the runs fill, because first itself is needed
    // unchanged for the tallies.
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g)
      for (size_t t = mesh.group_start[g]; t < mesh.group_start[g + 1]; ++t)
        for (int i = 0; i < 3; ++i) around[next[mesh.corners[t * 3 + i]]++] = mesh.group_material[g];
  }
  const double range = double(land.zmax) - double(land.zmin);
  std::vector<unsigned char> records(size_t{vertices} * 15);
  // Ranges share only data they read, and each vertex has its own 15 bytes in records, so no lock
  // is needed.
  RunRanges(vertices, 1 << 14, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) {
      const float* q = &land.positions[size_t{KeptVertex(mesh, uint32_t(v))} * 3];
      uint32_t tally[256] = {};
      for (uint32_t i = first[v]; i < first[v + 1]; ++i) ++tally[around[i]];
      int best = -1;
      auto consider = [&](int m) {
        if (tally[m] > 0 && (best < 0 || tally[m] > tally[best])) best = m;
      };
      // Only a strictly larger tally replaces best, so whoever is considered first wins a tie.
      // Meeting water again in the loop changes nothing.
      consider(WaterMaterial);
      for (int m = 0; m < 255; ++m) consider(m);
      Colour c = best >= 0 ? MaterialColour(static_cast<uint8_t>(best))
                           : HeightColour(range > 0 ? (double(q[2]) - land.zmin) / range : 0, q[2] == land.zmin);
      unsigned char* r = &records[v * 15];
      std::memcpy(r, q, 12);
      r[12] = c.red, r[13] = c.green, r[14] = c.blue;
    }
  });
  std::string head = "ply\nformat binary_little_endian 1.0\ncomment landexport " LANDEXPORT_VERSION ": " +
                     EscapeControlBytes(land.object_name) + ", Z up\nelement vertex " + std::to_string(vertices) +
                     "\nproperty float x\nproperty float y\nproperty float z\n"
                     "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                     "element face " + std::to_string(triangles) +
                     "\nproperty list uchar uint vertex_indices\nend_header\n";
  if (!WriteOutput(out, head) || !WriteOutput(out, records.data(), records.size())) return false;
  // Gives the vertex records' memory back before the face buffer is made; clear alone would keep
  // it.
  records.clear();
  records.shrink_to_fit();
  constexpr size_t Piece = 1 << 16;
  std::vector<unsigned char> faces(Piece * 13);
  for (size_t begin = 0; begin < triangles; begin += Piece) {
    const size_t end = std::min(triangles, begin + Piece);
    for (size_t t = begin; t < end; ++t) {
      unsigned char* r = &faces[(t - begin) * 13];
      // The corner count, then three 4-byte indices, as the header's list property declares.
      r[0] = 3;
      std::memcpy(r + 1, &mesh.corners[t * 3], 12);
    }
    if (!WriteOutput(out, faces.data(), (end - begin) * 13)) return false;
  }
  return true;
}
