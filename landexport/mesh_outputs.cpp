#include "mesh_outputs.h"

#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "parallel.h"
#include "progress.h"
#include "scene_reader.h"

#ifndef LANDEXPORT_VERSION
#define LANDEXPORT_VERSION "0"
#endif

namespace {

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
void Normalise(Vec3 n, float out[3], Vec3 none = {0, 0, 1}) {
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(len > 0)) {
    out[0] = static_cast<float>(none.x), out[1] = static_cast<float>(none.y), out[2] = static_cast<float>(none.z);
    return;
  }
  out[0] = static_cast<float>(n.x / len);
  out[1] = static_cast<float>(n.y / len);
  out[2] = static_cast<float>(n.z / len);
}

uint32_t KeptCount(const Landscape& land, const MeshGroups& mesh) {
  return mesh.kept.empty() ? land.vertex_count : static_cast<uint32_t>(mesh.kept.size());
}

uint32_t KeptVertex(const MeshGroups& mesh, uint32_t v) { return mesh.kept.empty() ? v : mesh.kept[v]; }

// The scene position of each written vertex.
FillVector<float> KeptPositions(const Landscape& land, const MeshGroups& mesh) {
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
FillVector<float> VertexNormals(const Landscape& land, const MeshGroups& mesh, const FillVector<float>& positions) {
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

void ToYUp(FillVector<float>& xyz) {
  RunRanges(xyz.size() / 3, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) ToYUp(&xyz[v * 3], &xyz[v * 3]);
  });
}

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

// Simplifies the triangles [first, first + count) of corners to about ratio of them, the
// borders locked. Gives the triangles kept.
std::vector<uint32_t> SimplifyTriangles(const float* positions, uint32_t vertices, const uint32_t* corners,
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
bool WriteFormatted(OutputFile& out, size_t count, size_t piece, Format format) {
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
void AppendFloat(std::string& text, float value) {
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

void AppendCount(std::string& text, uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// sRGB 0..255 to the linear 0..1 that glTF's colour factors hold.
double Linear(uint8_t c) {
  double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

template <typename T>
void PutLittle(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);  // x86-64 is little-endian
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

// ---------------------------------------------------------------------------------------
// glTF binary. The JSON comes from tinygltf; the container (the 12-byte header and the
// JSON and BIN chunks) is written here, every write checked, the binary data straight from
// the arrays (the library's own GLB writer copies the whole buffer and does not check its
// writes).

bool WriteGlb(const Landscape& land, const MeshGroups& mesh, OutputFile& out) {
  const size_t vertices = KeptCount(land, mesh);
  const size_t triangles = mesh.group_start.back();
  const uint64_t vertex_bytes = uint64_t{vertices} * 12;
  const uint64_t index_bytes = uint64_t{triangles} * 12;
  const uint64_t bin_bytes = vertex_bytes * 2 + index_bytes;
  // GLB lengths are 32-bit: refuse before anything is written.
  constexpr uint64_t JsonAllowance = 1 << 16;
  if (bin_bytes + JsonAllowance > std::numeric_limits<uint32_t>::max()) {
    out.error = out.path + ": the glTF binary would pass 4 GiB (" + std::to_string(vertices) + " vertices, " +
                std::to_string(triangles) + " triangles); use --simplify to make it smaller";
    return false;
  }
  // On landgen's grid each vertex's normal is made with its piece of the file; on any other
  // mesh the normals need every face first.
  const bool grid_normals = mesh.kept.empty() && land.faces_follow_grid;
  FillVector<float> normals;
  if (!grid_normals) normals = VertexNormals(land, mesh, KeptPositions(land, mesh));
  const float* p = land.positions.begin();
  // The bounds the POSITION accessor must carry, of the positions turned to Y up, on all
  // cores; the ranges' bounds are taken in their order.
  struct Bounds {
    float low[3], high[3];
  };
  const size_t bound_piece = 1 << 16;
  std::vector<Bounds> parts((vertices + bound_piece - 1) / bound_piece);
  RunParts(parts.size(), [&](size_t part) {
    Bounds b;
    for (int a = 0; a < 3; ++a) b.low[a] = std::numeric_limits<float>::infinity(), b.high[a] = -b.low[a];
    for (size_t v = part * bound_piece; v < std::min(vertices, (part + 1) * bound_piece); ++v) {
      float q[3];
      ToYUp(&p[size_t{KeptVertex(mesh, uint32_t(v))} * 3], q);
      for (int a = 0; a < 3; ++a) {
        b.low[a] = std::min(b.low[a], q[a]);
        b.high[a] = std::max(b.high[a], q[a]);
      }
    }
    parts[part] = b;
  });
  float low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = std::numeric_limits<float>::infinity();
    high[a] = -low[a];
    for (const Bounds& b : parts) {
      low[a] = std::min(low[a], b.low[a]);
      high[a] = std::max(high[a], b.high[a]);
    }
  }

  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "landexport " LANDEXPORT_VERSION;
  tinygltf::BufferView position_view, normal_view, index_view;
  position_view.name = "positions";
  position_view.buffer = 0;
  position_view.byteOffset = 0;
  position_view.byteLength = vertex_bytes;
  position_view.byteStride = 12;
  position_view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
  normal_view = position_view;
  normal_view.name = "normals";
  normal_view.byteOffset = vertex_bytes;
  index_view.name = "indices";
  index_view.buffer = 0;
  index_view.byteOffset = vertex_bytes * 2;
  index_view.byteLength = index_bytes;
  index_view.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
  model.bufferViews = {position_view, normal_view, index_view};

  tinygltf::Accessor position, normal;
  position.bufferView = 0;
  position.byteOffset = 0;
  position.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  position.count = vertices;
  position.type = TINYGLTF_TYPE_VEC3;
  position.minValues = {low[0], low[1], low[2]};
  position.maxValues = {high[0], high[1], high[2]};
  normal = position;
  normal.bufferView = 1;
  normal.minValues.clear();
  normal.maxValues.clear();
  model.accessors = {position, normal};

  tinygltf::Mesh gltf_mesh;
  gltf_mesh.name = land.object_name;
  std::vector<int> material_of(256, -1);
  for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g) {
    const uint8_t m = mesh.group_material[g];
    tinygltf::Accessor indices;
    indices.bufferView = 2;
    indices.byteOffset = mesh.group_start[g] * 12;
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indices.count = (mesh.group_start[g + 1] - mesh.group_start[g]) * 3;
    indices.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(indices);
    tinygltf::Primitive primitive;
    primitive.attributes = {{"POSITION", 0}, {"NORMAL", 1}};
    primitive.indices = static_cast<int>(model.accessors.size() - 1);
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    if (m != NoMaterial) {
      if (material_of[m] < 0) {
        tinygltf::Material material;
        material.name = land.materials[m];
        Colour c = MaterialColour(m);
        material.pbrMetallicRoughness.baseColorFactor = {Linear(c.red), Linear(c.green), Linear(c.blue), 1.0};
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = m == WaterMaterial ? 0.15 : 0.9;
        material_of[m] = static_cast<int>(model.materials.size());
        model.materials.push_back(material);
      }
      primitive.material = material_of[m];
    }
    gltf_mesh.primitives.push_back(primitive);
  }
  model.meshes = {gltf_mesh};
  tinygltf::Node node;
  node.name = land.object_name;
  node.mesh = 0;
  model.nodes = {node};
  tinygltf::Scene scene;
  scene.nodes = {0};
  model.scenes = {scene};
  model.defaultScene = 0;

  // The library writes the JSON of everything but the buffer; the buffer's entry (its
  // length only: the data is the BIN chunk) is added to that JSON.
  std::ostringstream written;
  tinygltf::TinyGLTF gltf;
  if (!gltf.WriteGltfSceneToStream(&model, written, false, false)) {
    out.error = out.path + ": the glTF library could not write the scene";
    return false;
  }
  nlohmann::json document = nlohmann::json::parse(written.str());
  document["buffers"] = nlohmann::json::array({{{"byteLength", bin_bytes}}});
  std::string json = document.dump();
  json.append((4 - json.size() % 4) % 4, ' ');

  const uint64_t total = 12 + 8 + json.size() + 8 + bin_bytes;  // bin_bytes is a multiple of 4
  if (total > std::numeric_limits<uint32_t>::max()) {
    out.error = out.path + ": the glTF binary would pass 4 GiB; use --simplify to make it smaller";
    return false;
  }
  unsigned char header[20];
  std::memcpy(header, "glTF", 4);
  PutLittle<uint32_t>(header + 4, 2);
  PutLittle<uint32_t>(header + 8, static_cast<uint32_t>(total));
  PutLittle<uint32_t>(header + 12, static_cast<uint32_t>(json.size()));
  std::memcpy(header + 16, "JSON", 4);
  unsigned char bin_header[8];
  PutLittle<uint32_t>(bin_header, static_cast<uint32_t>(bin_bytes));
  std::memcpy(bin_header + 4, "BIN\0", 4);
  SetProgressStep("writing " + out.path, bin_bytes);
  if (!WriteOutput(out, header, sizeof header) || !WriteOutput(out, json) ||
      !WriteOutput(out, bin_header, sizeof bin_header))
    return false;

  // The BIN chunk: the positions, the normals (both Y up), then the faces group after
  // group, made in pieces on all cores and written in order, without a copy of the whole.
  // The faces of a group that are still the landscape's come from ranges of its faces,
  // each taking those of the group's material.
  constexpr size_t VertexPiece = 1 << 15, FacePiece = 1 << 16;
  const size_t vertex_pieces = (vertices + VertexPiece - 1) / VertexPiece;
  const size_t groups = mesh.group_start.size() - 1;
  const size_t face_ranges = mesh.in_landscape ? (land.face_count + FacePiece - 1) / FacePiece
                                               : (triangles + FacePiece - 1) / FacePiece;
  const size_t face_pieces = mesh.in_landscape ? groups * face_ranges : face_ranges;
  const uint32_t n = land.grid_size;
  auto make = [&](size_t piece, std::string& bytes) {
    if (piece < 2 * vertex_pieces) {
      const bool normal = piece >= vertex_pieces;
      const size_t begin = (piece % vertex_pieces) * VertexPiece, end = std::min(vertices, begin + VertexPiece);
      bytes.resize((end - begin) * 12);
      float* q = reinterpret_cast<float*>(bytes.data());
      for (size_t v = begin; v < end; ++v, q += 3) {
        float xyz[3];
        if (!normal)
          std::memcpy(xyz, &p[size_t{KeptVertex(mesh, uint32_t(v))} * 3], 12);
        else if (grid_normals)
          GridVertexNormal(p, n, uint32_t(v % n), uint32_t(v / n), xyz);
        else
          std::memcpy(xyz, &normals[v * 3], 12);
        ToYUp(xyz, q);
      }
      return;
    }
    piece -= 2 * vertex_pieces;
    if (!mesh.in_landscape) {
      const size_t begin = piece * FacePiece, end = std::min(triangles, begin + FacePiece);
      bytes.assign(reinterpret_cast<const char*>(&mesh.corners[begin * 3]), (end - begin) * 12);
      return;
    }
    const uint8_t m = mesh.group_material[piece / face_ranges];
    const size_t begin = (piece % face_ranges) * FacePiece, end = std::min<size_t>(land.face_count, begin + FacePiece);
    size_t count = 0;
    for (size_t f = begin; f < end; ++f) count += land.face_material[f] == m;
    bytes.resize(count * 12);
    char* at = bytes.data();
    for (size_t f = begin; f < end; ++f)
      if (land.face_material[f] == m) {
        uint32_t abc[3];
        FaceCorners(land, f, abc);
        std::memcpy(at, abc, 12);
        at += 12;
      }
  };
  return MakeInOrder(2 * vertex_pieces + face_pieces, make, [&](const std::string& bytes) {
    AddProgress(bytes.size());
    return WriteOutput(out, bytes);
  });
}

// ---------------------------------------------------------------------------------------
// Wavefront OBJ and its material library.

bool WriteObj(const Landscape& land, const MeshGroups& mesh, const std::string& mtl_name,
              OutputFile& out, OutputFile* mtl) {
  FillVector<float> positions = KeptPositions(land, mesh);
  FillVector<float> normals = VertexNormals(land, mesh, positions);
  ToYUp(positions);
  ToYUp(normals);
  const size_t vertices = positions.size() / 3;
  std::string head = "# landexport " LANDEXPORT_VERSION ": \"" + land.object_name + "\", Y up\n";
  if (mtl) head += "mtllib " + mtl_name + "\n";
  head += "o " + land.object_name + "\n";
  if (!WriteOutput(out, head)) return false;
  SetProgressStep("writing " + out.path, vertices * 2 + mesh.corners.size() / 3);
  auto vectors = [&](const FillVector<float>& xyz, const char* tag) {
    return WriteFormatted(out, vertices, 1 << 15, [&](size_t begin, size_t end, std::string& text) {
      text.reserve((end - begin) * 40);
      for (size_t v = begin; v < end; ++v) {
        text += tag;
        for (int a = 0; a < 3; ++a) {
          text += ' ';
          AppendFloat(text, xyz[v * 3 + a]);
        }
        text += '\n';
      }
    });
  };
  if (!vectors(positions, "v") || !vectors(normals, "vn")) return false;
  for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g) {
    const uint8_t m = mesh.group_material[g];
    if (m != NoMaterial && !WriteOutput(out, "usemtl " + land.materials[m] + "\n")) return false;
    if (m == NoMaterial && mtl && !WriteOutput(out, std::string_view("usemtl (none)\n"))) return false;
    const size_t first = mesh.group_start[g];
    bool ok = WriteFormatted(out, mesh.group_start[g + 1] - first, 1 << 15, [&](size_t begin, size_t end, std::string& text) {
      text.reserve((end - begin) * 48);
      for (size_t t = first + begin; t < first + end; ++t) {
        text += 'f';
        for (int i = 0; i < 3; ++i) {
          const uint64_t v = uint64_t{mesh.corners[t * 3 + i]} + 1;
          text += ' ';
          AppendCount(text, v);
          text += "//";
          AppendCount(text, v);
        }
        text += '\n';
      }
    });
    if (!ok) return false;
  }
  if (!mtl) return true;
  std::string library = "# landexport " LANDEXPORT_VERSION ": materials of \"" + land.object_name + "\"\n";
  for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g) {
    const uint8_t m = mesh.group_material[g];
    Colour c = MaterialColour(m);
    char colour[96];
    std::snprintf(colour, sizeof colour, "Kd %.4f %.4f %.4f\n", c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    library += "\nnewmtl " + (m == NoMaterial ? std::string("(none)") : land.materials[m]) + "\n";
    library += "Ka 0 0 0\n";
    library += colour;
    library += m == WaterMaterial ? "Ks 0.5 0.5 0.5\nNs 200\n" : "Ks 0 0 0\nNs 1\n";
    library += "illum 2\n";
  }
  return WriteOutput(*mtl, library);
}

// ---------------------------------------------------------------------------------------
// PLY, binary little-endian, with a colour per vertex: the material that most of the
// vertex's faces have (water first on a tie, then the material table's order), or without
// materials the ground colour by height.

bool WritePly(const Landscape& land, const MeshGroups& mesh, OutputFile& out) {
  const uint32_t vertices = KeptCount(land, mesh);
  const size_t triangles = mesh.corners.size() / 3;
  // Faces around each vertex: counts, then each vertex's run in one list.
  std::vector<uint32_t> first(size_t{vertices} + 1, 0);
  for (uint32_t c : mesh.corners) ++first[c + 1];
  for (size_t v = 0; v < vertices; ++v) first[v + 1] += first[v];
  std::vector<uint8_t> around(mesh.corners.size());
  {
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (size_t g = 0; g + 1 < mesh.group_start.size(); ++g)
      for (size_t t = mesh.group_start[g]; t < mesh.group_start[g + 1]; ++t)
        for (int i = 0; i < 3; ++i) around[next[mesh.corners[t * 3 + i]]++] = mesh.group_material[g];
  }
  const double range = double(land.zmax) - double(land.zmin);
  std::vector<unsigned char> records(size_t{vertices} * 15);
  RunRanges(vertices, 1 << 14, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) {
      const float* q = &land.positions[size_t{KeptVertex(mesh, uint32_t(v))} * 3];
      uint32_t tally[256] = {};
      for (uint32_t i = first[v]; i < first[v + 1]; ++i) ++tally[around[i]];
      int best = -1;
      auto consider = [&](int m) {
        if (tally[m] > 0 && (best < 0 || tally[m] > tally[best])) best = m;
      };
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
                     land.object_name + ", Z up\nelement vertex " + std::to_string(vertices) +
                     "\nproperty float x\nproperty float y\nproperty float z\n"
                     "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                     "element face " + std::to_string(triangles) +
                     "\nproperty list uchar uint vertex_indices\nend_header\n";
  if (!WriteOutput(out, head) || !WriteOutput(out, records.data(), records.size())) return false;
  records.clear();
  records.shrink_to_fit();
  constexpr size_t Piece = 1 << 16;
  std::vector<unsigned char> faces(Piece * 13);
  for (size_t begin = 0; begin < triangles; begin += Piece) {
    const size_t end = std::min(triangles, begin + Piece);
    for (size_t t = begin; t < end; ++t) {
      unsigned char* r = &faces[(t - begin) * 13];
      r[0] = 3;
      std::memcpy(r + 1, &mesh.corners[t * 3], 12);
    }
    if (!WriteOutput(out, faces.data(), (end - begin) * 13)) return false;
  }
  return true;
}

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
