// North up in every output: a hand-made landscape with one high peak in its north-east
// quarter and the sea in the south-west one, as a scene (north is +Y, the last grid row)
// and as an include file (north is row 0), exported and read back by outside readers
// (assimp for the meshes, libpng for the picture, the viewer's own map reader). The STL's
// walls and base are checked facet by facet against the outward direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "export_test_support.h"
#include "map_image.h"
#include "map_include.h"

namespace {

// The hand-made height at column x and row r counted from the north of an n x n grid: a
// peak in the north-east quarter, the sea (the only 0) in the south-west one, and low
// uneven ground between.
int HandMadeHeight(uint32_t x, uint32_t r_from_north, uint32_t n) {
  const uint32_t peak_x = n - 1 - n / 5, peak_r = n / 5, sea_x = n / 5, sea_r = n - 1 - n / 5;
  if (x == peak_x && r_from_north == peak_r) return 166;
  if (x == sea_x && r_from_north == sea_r) return 0;
  return 20 + int((x * 7 + r_from_north * 3) % 11);
}

// The landscape as a scene: X = 10 x, Y = 10 y (grid row y, row 0 south), faces as landgen
// lays them out.
std::string HandMadeScene(uint32_t n) {
  std::ostringstream s;
  s << "Named object: \"Hand Made\"\r\nTri-mesh, Vertices: " << n * n << "     Faces: " << 2 * (n - 1) * (n - 1)
    << "\r\nVertex list:\r\n";
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x)
      s << "Vertex " << y * n + x << ":  X: " << x * 10 << "     Y: " << y * 10
        << "     Z: " << HandMadeHeight(x, n - 1 - y, n) << "\r\n";
  s << "Face list:\r\n";
  uint32_t f = 0;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t k = y * n + x;
      s << "Face " << f++ << ":    A:" << k << " B:" << k + 1 << " C:" << k + n << " AB:1 BC:1 CA:1\r\n";
      s << "Face " << f++ << ":    A:" << k + 1 << " B:" << k + n + 1 << " C:" << k + n << " AB:1 BC:1 CA:1\r\n";
    }
  return s.str();
}

// The landscape as an include file: row 0 is north.
std::string HandMadeInclude() {
  std::ostringstream s;
  s << ";;\r\n;; hand made\r\n;;\r\n.fardata\tVH_MESH\r\n\tVH_DATA";
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t x = 0; x < 256; x += 32) {
      s << (r == 0 && x == 0 ? "\tdb  " : "\t\tdb  ");
      for (uint32_t i = 0; i < 32; ++i) s << (i ? "," : "") << HandMadeHeight(x + i, r, 256);
      s << "\r\n";
    }
  return s.str();
}

// A place on the picture: column and row (row 0 at the top).
struct Pixel {
  long x = -1, y = -1;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pixel& p) { return o << "(" << p.x << ", " << p.y << ")"; }

// The highest and the lowest point of a mesh written Y up (north -Z) by assimp as OBJ text,
// as the picture's pixels they lie on: X from west to east across the columns, Z from north
// (the top row) to south.
void FindHighAndLow(const std::string& obj_text, uint32_t n, Pixel& high, Pixel& low) {
  std::istringstream lines(obj_text);
  std::vector<std::array<double, 3>> v;
  std::string line;
  while (std::getline(lines, line)) {
    std::array<double, 3> p;
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &p[0], &p[1], &p[2]) == 3) v.push_back(p);
  }
  ASSERT_FALSE(v.empty());
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = hi[a] = v[0][a];
    for (const auto& p : v) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  }
  auto pixel = [&](const std::array<double, 3>& p) {
    return Pixel{std::lround((p[0] - lo[0]) / (hi[0] - lo[0]) * (n - 1)), std::lround((p[2] - lo[2]) / (hi[2] - lo[2]) * (n - 1))};
  };
  auto by_height = [](const auto& a, const auto& b) { return a[1] < b[1]; };
  high = pixel(*std::max_element(v.begin(), v.end(), by_height));
  low = pixel(*std::min_element(v.begin(), v.end(), by_height));
}

TEST(Orientation, MeshesAndPicturesShowNorthAtTheSamePlace) {
  REQUIRE_TOOL("assimp");
  struct Case {
    const char* name;
    std::string file, text;
    uint32_t n;
  };
  const Case cases[] = {
      {"scene", "HAND.ASC", HandMadeScene(16), 16},
      {"include file", "HAND.INC", HandMadeInclude(), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::ofstream(folder.File(c.file), std::ios::binary) << c.text;
    ProgramResult r = RunLandexport(folder, {c.file, "out.glb", "out.obj", "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The picture, through libpng: the peak at the top right (north-east), the sea at the
    // bottom left, where the hand-made map has them.
    PngPicture png;
    ASSERT_TRUE(ReadPng(folder.File("out.png"), png));
    ASSERT_EQ(png.width, c.n);
    const size_t top = std::max_element(png.samples.begin(), png.samples.end()) - png.samples.begin();
    const size_t bottom = std::min_element(png.samples.begin(), png.samples.end()) - png.samples.begin();
    const Pixel peak{long(top % c.n), long(top / c.n)}, sea{long(bottom % c.n), long(bottom / c.n)};
    EXPECT_EQ(peak, (Pixel{long(c.n - 1 - c.n / 5), long(c.n / 5)}));
    EXPECT_EQ(sea, (Pixel{long(c.n / 5), long(c.n - 1 - c.n / 5)}));
    // The meshes, through assimp: their highest and lowest points lie on those pixels.
    for (const char* mesh : {"out.glb", "out.obj"}) {
      SCOPED_TRACE(mesh);
      ProgramResult e = RunShell(folder, std::string("assimp export ") + mesh + " read.obj");
      ASSERT_EQ(e.status, 0) << e.out << e.err;
      Pixel high, low;
      FindHighAndLow(ReadWholeFile(folder.File("read.obj")), c.n, high, low);
      EXPECT_EQ(high, peak);
      EXPECT_EQ(low, sea);
    }
  }
}

// The viewer reads a PNG's top row as its map's row 0, the north: a picture exported from
// an include file flies as that file, and one from a scene has the scene's north on top.
TEST(Orientation, TheViewerFliesAnExportedPictureWithNorthOnTop) {
  TempFolder folder;
  std::ofstream(folder.File("HAND.INC"), std::ios::binary) << HandMadeInclude();
  std::ofstream(folder.File("HAND.ASC"), std::ios::binary) << HandMadeScene(256);
  ASSERT_EQ(RunLandexport(folder, {"HAND.INC", "inc.png"}).status, 0);
  ASSERT_EQ(RunLandexport(folder, {"HAND.ASC", "scene.png"}).status, 0);
  std::vector<uint8_t> include(MapIncludeValues), from_include(MapIncludeValues), from_scene(MapIncludeValues);
  MapIncludeFault fault;
  ASSERT_TRUE(ReadMapFile(folder.File("HAND.INC"), include.data(), fault)) << fault.text;
  ASSERT_TRUE(ReadMapFile(folder.File("inc.png"), from_include.data(), fault)) << fault.text;
  ASSERT_TRUE(ReadMapFile(folder.File("scene.png"), from_scene.data(), fault)) << fault.text;
  EXPECT_TRUE(from_include == include);
  const size_t peak = std::max_element(from_scene.begin(), from_scene.end()) - from_scene.begin();
  const size_t sea = std::min_element(from_scene.begin(), from_scene.end()) - from_scene.begin();
  EXPECT_EQ(peak, size_t{256 / 5} * 256 + (255 - 256 / 5));  // north-east: near row 0, the east
  EXPECT_EQ(sea, size_t{255 - 256 / 5} * 256 + 256 / 5);
}

// landgen -t1 and its -t0 twin grow the same matrix, the include file's byte floor(z -
// zmin) of the scene's height at the same row and column; the include file's row 0 is
// north and the scene's south, so their pictures are mirror images, north to south.
TEST(Orientation, AnIncludeFileAndTheSceneOfItsMatrixAreMirrorImages) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-t1", "-nTWIN.INC"}, 5).status, 0);
  ASSERT_EQ(RunLandgen(folder, {"-t0", "-i8", "-x256", "-y256", "-z256", "-w0.35", "-m0", "-nTWIN.ASC"}, 5).status, 0);
  ASSERT_EQ(RunLandexport(folder, {"TWIN.INC", "inc.png"}).status, 0);
  ASSERT_EQ(RunLandexport(folder, {"TWIN.ASC", "scene.png"}).status, 0);
  PngPicture inc, scene;
  ASSERT_TRUE(ReadPng(folder.File("inc.png"), inc));
  ASSERT_TRUE(ReadPng(folder.File("scene.png"), scene));
  ASSERT_EQ(scene.width, 256u);
  double zmin, zmax;
  ASSERT_EQ(std::sscanf(scene.height_range.c_str(), "%lf %lf", &zmin, &zmax), 2);
  // Whether the scene's pixel holds a height h above zmin with floor(h) the byte (within
  // the 16-bit steps and the %g of the range).
  auto agree = [&](uint16_t scene_value, uint16_t inc_value) {
    const double h = scene_value / 65535.0 * (zmax - zmin), byte = inc_value / 257.0;
    return h > byte - 0.01 && h < byte + 1.01;
  };
  size_t mirrored = 0, same_rows = 0;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      mirrored += !agree(scene.samples[(255 - y) * 256 + x], inc.samples[y * 256 + x]);
      same_rows += !agree(scene.samples[y * 256 + x], inc.samples[y * 256 + x]);
    }
  EXPECT_EQ(mirrored, 0u);
  EXPECT_GT(same_rows, 10000u);
}

// Every STL facet but the surface's lies on a wall or the base: its normal, as written and
// as its corners turn, is that face's outward direction; the surface's points up.
TEST(StlOutput, EveryFacetFacesOutward) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> make;
    std::string input;
  };
  const Case cases[] = {
      {"-i9 scene", [](const TempFolder& f) { ASSERT_EQ(RunLandgen(f, {"-i9", "-nS.ASC"}).status, 0); }, "S.ASC"},
      {"shipped include file", [](const TempFolder&) {}, SHIPPED_MAP_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    c.make(folder);
    ProgramResult r = RunLandexport(folder, {c.input, "out.stl"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stl = ReadWholeFile(folder.File("out.stl"));
    uint32_t count;
    std::memcpy(&count, stl.data() + 80, 4);
    ASSERT_EQ(stl.size(), 84 + size_t{count} * 50);
    std::vector<std::array<float, 12>> facets(count);
    for (uint32_t t = 0; t < count; ++t) std::memcpy(facets[t].data(), stl.data() + 84 + t * 50, 48);
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = hi[a] = facets[0][3 + a];
      for (const auto& f : facets)
        for (int k = 0; k < 3; ++k) lo[a] = std::min(lo[a], f[3 + k * 3 + a]), hi[a] = std::max(hi[a], f[3 + k * 3 + a]);
    }
    // The outward direction of the face all three corners lie on: a wall (x or y at the
    // bounds), the base (z at the bottom), or none (the surface, facing up).
    size_t wrong = 0, walls = 0, base = 0;
    for (const auto& f : facets) {
      std::array<double, 3> outward = {0, 0, 0};
      for (int a = 0; a < 3; ++a) {
        auto all_at = [&](float v) { return f[3 + a] == v && f[6 + a] == v && f[9 + a] == v; };
        if (all_at(lo[a])) outward[a] = -1;
        if (all_at(hi[a]) && a < 2) outward[a] = 1;
      }
      const bool on_wall = outward[0] != 0 || outward[1] != 0, on_base = outward[2] != 0;
      walls += on_wall && !on_base;
      base += on_base;
      if (!on_wall && !on_base) outward = {0, 0, 1};
      const double u[3] = {double(f[6]) - f[3], double(f[7]) - f[4], double(f[8]) - f[5]};
      const double w[3] = {double(f[9]) - f[3], double(f[10]) - f[4], double(f[11]) - f[5]};
      const double turn[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      double by_turn = 0, by_normal = 0;
      for (int a = 0; a < 3; ++a) by_turn += turn[a] * outward[a], by_normal += f[a] * outward[a];
      const bool flat = on_wall || on_base;
      // A wall's or the base's facet lies in its plane: its normal is the outward one.
      if (!(by_turn > 0) || (flat ? by_normal != 1 : !(by_normal > 0))) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(walls, 0u);
    EXPECT_GT(base, 0u);
  }
}

}  // namespace
