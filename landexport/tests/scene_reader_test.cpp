// The scene reader on texts big enough to be cut into many parts: every number lands where
// it belongs, materials at the start of a part go to the face in the part before, and a
// fault anywhere is reported on its own line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene_reader.h"

namespace {

struct Generated {
  std::vector<std::string> lines;  // without line ends
  uint32_t n;
  std::vector<float> z;
  std::vector<std::string> materials;  // per face
};

// A grid scene of n x n vertices, materials cycling through landgen's four and two others.
Generated MakeScene(uint32_t n) {
  Generated g;
  g.n = n;
  const uint32_t faces = 2 * (n - 1) * (n - 1);
  g.lines = {"Ambient light color: Red=0.3 Green=0.3 Blue=0.3", "", "Named object: \"Big Grid\"",
             "Tri-mesh, Vertices: " + std::to_string(n * n) + "     Faces: " + std::to_string(faces),
             "Vertex list:"};
  char line[160];
  for (uint32_t k = 0; k < n * n; ++k) {
    float z = static_cast<float>((k * 7919u) % 100003u) / 7.0f - 300.0f;
    g.z.push_back(z);
    std::snprintf(line, sizeof line, "Vertex %u:  X: %f     Y: %f     Z: %f", k, (k % n) * 1.5, (k / n) * 2.5, double(z));
    g.lines.push_back(line);
    g.z.back() = std::strtof(line + std::string(line).find("Z:") + 2, nullptr);
  }
  g.lines.push_back("Face list:");
  const char* names[] = {"WHITE MATTE", "BLUE GLASS", "BEIGE MATTE", "GREEN MATTE", "ROCK 2", "SAND"};
  uint32_t f = 0;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t k = y * n + x;
      const uint32_t corners[2][3] = {{k, k + 1, k + n}, {k + 1, k + n + 1, k + n}};
      for (const auto& c : corners) {
        std::snprintf(line, sizeof line, "Face %u:    A:%u B:%u C:%u AB:1 BC:1 CA:1", f, c[0], c[1], c[2]);
        g.lines.push_back(line);
        const std::string name = names[(f * 31 + f / 7) % 6];
        g.materials.push_back(name);
        g.lines.push_back("Material:\"" + name + "\"");
        ++f;
      }
    }
  return g;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST(SceneReader, ABigSceneReadInPartsHoldsEveryNumber) {
  Generated g = MakeScene(300);  // about 9 MB: a few dozen parts
  Landscape land;
  ReadFault fault;
  ASSERT_TRUE(ParseLandscape(Join(g.lines), land, fault)) << fault.line << ": " << fault.text;
  EXPECT_EQ(land.object_name, "Big Grid");
  ASSERT_EQ(land.vertex_count, 300u * 300);
  ASSERT_EQ(land.face_count, 2u * 299 * 299);
  EXPECT_EQ(land.grid_size, 300u);
  EXPECT_TRUE(land.faces_follow_grid);
  size_t wrong = 0;
  for (uint32_t k = 0; k < land.vertex_count; ++k)
    if (land.positions[k * 3] != float((k % 300) * 1.5) || land.positions[k * 3 + 1] != float((k / 300) * 2.5) ||
        land.positions[k * 3 + 2] != g.z[k])
      ++wrong;
  EXPECT_EQ(wrong, 0u);
  for (uint32_t f = 0; f < land.face_count; ++f)
    if (land.face_material[f] == NoMaterial || land.materials[land.face_material[f]] != g.materials[f]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(land.materials, (std::vector<std::string>{"WHITE MATTE", "BLUE GLASS", "BEIGE MATTE", "GREEN MATTE",
                                                      "ROCK 2", "SAND"}));
}

// Faults on the lines around every part boundary (the reader cuts at each megabyte).
TEST(SceneReader, FaultsAnywhereAreReportedOnTheirLine) {
  const Generated g = MakeScene(140);  // about 3 MB: two part boundaries
  std::vector<size_t> starts;  // byte offset of every line
  size_t at = 0;
  for (const std::string& l : g.lines) {
    starts.push_back(at);
    at += l.size() + 2;
  }
  std::vector<size_t> targets;
  for (size_t mb = size_t{1} << 20; mb < at; mb += size_t{1} << 20) {
    size_t line = std::upper_bound(starts.begin(), starts.end(), mb) - starts.begin() - 1;
    for (size_t l = line - 1; l <= line + 2 && l < g.lines.size(); ++l) targets.push_back(l);
  }
  ASSERT_GT(targets.size(), 4u);
  struct Fault {
    const char* name;
    std::string (*spoil)(const std::string& line);
  };
  const Fault faults[] = {
      {"stray word", [](const std::string&) { return std::string("Lamp 3"); }},
      {"a second material", [](const std::string&) { return std::string("Material:\"SAND\""); }},
      {"missing field", [](const std::string& l) { return l.substr(0, l.find(':') + 1); }},
  };
  for (const Fault& f : faults)
    for (size_t target : targets) {
      std::vector<std::string> lines = g.lines;
      const bool material_line = lines[target].rfind("Material:", 0) == 0;
      if (std::string(f.name) == "a second material" && !material_line) continue;
      lines[target] = f.spoil(lines[target]);
      if (std::string(f.name) == "a second material") lines.insert(lines.begin() + target, lines[target]);
      Landscape land;
      ReadFault fault;
      EXPECT_FALSE(ParseLandscape(Join(lines), land, fault));
      const size_t expected = std::string(f.name) == "a second material" ? target + 2 : target + 1;
      EXPECT_EQ(fault.line, expected) << f.name << " on line " << target + 1 << ": " << fault.text;
    }
}

TEST(SceneReader, ScenesOfOtherProgramsAndLfLineEnds) {
  // No ambient line, LF ends, blank lines, smoothing lines, faces without edge flags or
  // materials, no trailing line end: a mesh, but not a grid.
  const std::string text =
      "Named object: \"Other\"\n\nTri-mesh, Vertices: 3 Faces: 1\nVertex list:\n"
      "Vertex 0: X:0 Y:0 Z:1\nVertex 1: X:1e1 Y:0 Z:-2.5\n\nVertex 2: X: 0 Y: 3 Z: .5\n"
      "Face list:\nFace 0: A:0 B:1 C:2\nSmoothing: 1";
  Landscape land;
  ReadFault fault;
  ASSERT_TRUE(ParseLandscape(text, land, fault)) << fault.line << ": " << fault.text;
  EXPECT_EQ(land.object_name, "Other");
  EXPECT_EQ(land.grid_size, 0u);
  EXPECT_FALSE(land.has_materials);
  EXPECT_EQ(land.positions[3], 10.0f);
  EXPECT_EQ(land.positions[8], 0.5f);
  EXPECT_EQ(land.zmin, -2.5f);
  EXPECT_EQ(land.zmax, 1.0f);
}

}  // namespace
