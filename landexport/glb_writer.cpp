#include "mesh_outputs.h"

#include <tiny_gltf.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "in_order.h"
#include "mesh_support.h"

using namespace mesh_support;

namespace {

// The bounds the POSITION accessor must carry, of the positions turned to Y up, on all
// cores; the ranges' bounds are taken in their order.
void PositionBounds(const Landscape& land, const MeshGroups& mesh, size_t vertices, float low[3], float high[3]) {
  struct Bounds {
    float low[3], high[3];
  };
  const float* p = land.positions.begin();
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
  for (int a = 0; a < 3; ++a) {
    low[a] = std::numeric_limits<float>::infinity();
    high[a] = -low[a];
    for (const Bounds& b : parts) {
      low[a] = std::min(low[a], b.low[a]);
      high[a] = std::max(high[a], b.high[a]);
    }
  }
}

// The sizes of the BIN chunk's parts.
struct GlbSizes {
  size_t vertices = 0, triangles = 0;
  uint64_t vertex_bytes = 0, index_bytes = 0, bin_bytes = 0;
};

// The three views of the buffer (positions, normals, faces) and the accessors of the
// positions (with their bounds) and normals.
void AddBufferViews(tinygltf::Model& model, const GlbSizes& sizes, const float low[3], const float high[3]) {
  tinygltf::BufferView position_view, normal_view, index_view;
  position_view.name = "positions";
  position_view.buffer = 0;
  position_view.byteOffset = 0;
  position_view.byteLength = sizes.vertex_bytes;
  position_view.byteStride = 12;
  position_view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
  normal_view = position_view;
  normal_view.name = "normals";
  normal_view.byteOffset = sizes.vertex_bytes;
  index_view.name = "indices";
  index_view.buffer = 0;
  index_view.byteOffset = sizes.vertex_bytes * 2;
  index_view.byteLength = sizes.index_bytes;
  index_view.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
  model.bufferViews = {position_view, normal_view, index_view};

  tinygltf::Accessor position, normal;
  position.bufferView = 0;
  position.byteOffset = 0;
  position.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  position.count = sizes.vertices;
  position.type = TINYGLTF_TYPE_VEC3;
  position.minValues = {low[0], low[1], low[2]};
  position.maxValues = {high[0], high[1], high[2]};
  normal = position;
  normal.bufferView = 1;
  normal.minValues.clear();
  normal.maxValues.clear();
  model.accessors = {position, normal};
}

// The glTF material of landscape material m.
tinygltf::Material GlbMaterial(const Landscape& land, uint8_t m) {
  tinygltf::Material material;
  material.name = land.materials[m];
  Colour c = MaterialColour(m);
  material.pbrMetallicRoughness.baseColorFactor = {Linear(c.red), Linear(c.green), Linear(c.blue), 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = m == WaterMaterial ? 0.15 : 0.9;
  return material;
}

// One primitive per group of faces, each with the accessor of its indices and its
// material, and the node and scene that show the mesh.
void AddMeshAndScene(tinygltf::Model& model, const Landscape& land, const MeshGroups& mesh) {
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
        material_of[m] = static_cast<int>(model.materials.size());
        model.materials.push_back(GlbMaterial(land, m));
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
}

// The JSON chunk's text, padded with blanks to a multiple of 4. The library writes the
// JSON of everything but the buffer; the buffer's entry (its length only: the data is the
// BIN chunk) is added to that JSON. False with out.error set when the library fails.
bool GlbJson(tinygltf::Model& model, uint64_t bin_bytes, OutputFile& out, std::string& json) {
  std::ostringstream written;
  tinygltf::TinyGLTF gltf;
  if (!gltf.WriteGltfSceneToStream(&model, written, false, false)) {
    out.error = out.path + ": the glTF library could not write the scene";
    return false;
  }
  nlohmann::json document = nlohmann::json::parse(written.str());
  document["buffers"] = nlohmann::json::array({{{"byteLength", bin_bytes}}});
  json = document.dump();
  json.append((4 - json.size() % 4) % 4, ' ');
  return true;
}

// The 12-byte header, the JSON chunk and the BIN chunk's header. False with out.error set.
bool WriteGlbHead(const std::string& json, uint64_t bin_bytes, OutputFile& out) {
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
  return WriteOutput(out, header, sizeof header) && WriteOutput(out, json) &&
         WriteOutput(out, bin_header, sizeof bin_header);
}

// The pieces of the BIN chunk: the positions, the normals (both Y up), then the faces
// group after group. The faces of a group that are still the landscape's come from ranges
// of its faces, each taking those of the group's material.
struct BinPieces {
  static constexpr size_t VertexPiece = 1 << 15, FacePiece = 1 << 16;
  const Landscape& land;
  const MeshGroups& mesh;
  const GlbSizes& sizes;
  bool grid_normals;         // each vertex's normal made with its piece (landgen's grid)
  FillVector<float> normals;  // otherwise made first, from every face
  size_t vertex_pieces = 0, face_ranges = 0, face_pieces = 0;

  BinPieces(const Landscape& land, const MeshGroups& mesh, const GlbSizes& sizes)
      : land(land), mesh(mesh), sizes(sizes), grid_normals(mesh.kept.empty() && land.faces_follow_grid) {
    if (!grid_normals) normals = VertexNormals(land, mesh, KeptPositions(land, mesh));
    vertex_pieces = (sizes.vertices + VertexPiece - 1) / VertexPiece;
    const size_t groups = mesh.group_start.size() - 1;
    face_ranges = mesh.in_landscape ? (land.face_count + FacePiece - 1) / FacePiece
                                    : (sizes.triangles + FacePiece - 1) / FacePiece;
    face_pieces = mesh.in_landscape ? groups * face_ranges : face_ranges;
  }
  size_t Count() const { return 2 * vertex_pieces + face_pieces; }

  void MakeVertices(size_t piece, std::string& bytes) const {
    const float* p = land.positions.begin();
    const bool normal = piece >= vertex_pieces;
    const size_t begin = (piece % vertex_pieces) * VertexPiece, end = std::min(sizes.vertices, begin + VertexPiece);
    bytes.resize((end - begin) * 12);
    float* q = reinterpret_cast<float*>(bytes.data());
    for (size_t v = begin; v < end; ++v, q += 3) {
      float xyz[3];
      if (!normal)
        std::memcpy(xyz, &p[size_t{KeptVertex(mesh, uint32_t(v))} * 3], 12);
      else if (grid_normals)
        GridVertexNormal(p, land.grid_size, uint32_t(v % land.grid_size), uint32_t(v / land.grid_size), xyz);
      else
        std::memcpy(xyz, &normals[v * 3], 12);
      ToYUp(xyz, q);
    }
  }

  void MakeFaces(size_t piece, std::string& bytes) const {
    if (!mesh.in_landscape) {
      const size_t begin = piece * FacePiece, end = std::min(sizes.triangles, begin + FacePiece);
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
  }

  void Make(size_t piece, std::string& bytes) const {
    if (piece < 2 * vertex_pieces)
      MakeVertices(piece, bytes);
    else
      MakeFaces(piece - 2 * vertex_pieces, bytes);
  }
};

}  // namespace

// glTF binary. The JSON comes from tinygltf; the container (the 12-byte header and the
// JSON and BIN chunks) is written here, every write checked, the binary data straight from
// the arrays (the library's own GLB writer copies the whole buffer and does not check its
// writes).
bool WriteGlb(const Landscape& land, const MeshGroups& mesh, OutputFile& out) {
  GlbSizes sizes;
  sizes.vertices = KeptCount(land, mesh);
  sizes.triangles = mesh.group_start.back();
  sizes.vertex_bytes = uint64_t{sizes.vertices} * 12;
  sizes.index_bytes = uint64_t{sizes.triangles} * 12;
  sizes.bin_bytes = sizes.vertex_bytes * 2 + sizes.index_bytes;
  // GLB lengths are 32-bit: refuse before anything is written.
  constexpr uint64_t JsonAllowance = 1 << 16;
  if (sizes.bin_bytes + JsonAllowance > std::numeric_limits<uint32_t>::max()) {
    out.error = out.path + ": the glTF binary would pass 4 GiB (" + std::to_string(sizes.vertices) +
                " vertices, " + std::to_string(sizes.triangles) + " triangles); use --simplify to make it smaller";
    return false;
  }
  const BinPieces pieces(land, mesh, sizes);
  float low[3], high[3];
  PositionBounds(land, mesh, sizes.vertices, low, high);
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "landexport " LANDEXPORT_VERSION;
  AddBufferViews(model, sizes, low, high);
  AddMeshAndScene(model, land, mesh);
  std::string json;
  if (!GlbJson(model, sizes.bin_bytes, out, json) || !WriteGlbHead(json, sizes.bin_bytes, out)) return false;

  // The BIN chunk, made in pieces on all cores and written in order, without a copy of
  // the whole.
  const unsigned threads = ThreadCount();
  std::vector<std::string> slots(size_t{threads} * 2);
  return MakeInOrder(
      pieces.Count(), threads, slots.size(),
      [&](uint64_t piece, size_t slot) {
        slots[slot].clear();
        pieces.Make(static_cast<size_t>(piece), slots[slot]);
      },
      [&](uint64_t, size_t slot) {
        AddProgress(slots[slot].size());
        return WriteOutput(out, slots[slot]);
      });
}
