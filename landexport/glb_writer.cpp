#include "mesh_outputs.h"

#include <tiny_gltf.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "mesh_support.h"

using namespace mesh_support;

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
