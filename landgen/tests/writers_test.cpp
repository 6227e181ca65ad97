// The writers on landscapes built by hand: whole files, the material choice, the include
// values, opening and write failures, and the same bytes on any number of threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "driver.h"
#include "scene_format.h"
#include "writers.h"

namespace {

// A landscape of N × N given heights, with the levels and sizes set directly.
struct HandLandscape {
  // Owns the heights that run.Height points into. Moving the vector keeps its buffer, but a copy
  // of the whole struct would still point at the heights of the original.
  std::vector<float> heights;
  LandscapeRun run;

  HandLandscape(uint32_t N, std::vector<float> h, float range, float sea, float snow) {
    heights = std::move(h);
    run.N = N;
    run.VertexCount = N * N;
    // Two triangles for each grid square, so N 2 gives 2 faces and N 16 gives 450. A test of the
    // include file sets this to 0 afterwards.
    run.FaceCount = 2 * (N - 1) * (N - 1);
    run.Height = heights.data();
    // The levels are taken as given and need not agree with the heights, which lets a test choose
    // the scale and the material limits freely.
    run.levels.HeightRange = range;
    run.levels.SeaHeight = sea;
    run.levels.SnowHeight = snow;
  }
};

// A random landscape of N × N, levelled at 40 % of its range.
HandLandscape RandomLandscape(uint32_t N, uint32_t seed) {
  std::mt19937 random(seed);
  // The standard leaves the algorithm of this distribution open, so the heights may differ between
  // libraries. The tests that use them compare files with each other or look at errors, not at
  // fixed heights.
  std::uniform_real_distribution<float> height(-3.0f, 5.0f);
  std::vector<float> h(std::size_t{N} * N);
  for (float& v : h) v = height(random);
  // -3 + 8 x 0.4 = 0.2; what lies at or below it is set to exactly that value, since the water
  // test depends on heights equal to the sea.
  const float sea = -3.0f + 8.0f * 0.4f;
  for (float& v : h)
    if (v <= sea) v = sea;
  return HandLandscape(N, h, 8.0f, sea, 4.5f);
}

struct WriteStatus {
  bool opened = false;
  // -1 marks a step that wasn't reached, which keeps it apart from the 0 of success.
  int vertices = -1;
  int faces = -1;
  int close = -1;
  std::string err;
};

// Opens, writes and closes the file as the driver does, stopping at the first failure.
WriteStatus WriteMeshFile(const LandscapeRun& run) {
  WriteStatus s;
  testing::internal::CaptureStderr();
  MeshFile* file = OpenMeshFile(run);
  s.opened = file != nullptr;
  if (file) {
    s.vertices = WriteVertices(file, run);
    if (s.vertices == 0) s.faces = WriteFaces(file, run);
    // Closing follows even when a write has failed, as an opened file has to be given back
    // whatever happened to it.
    s.close = CloseMeshFile(file);
  }
  // Taken after the close, so that messages from all three steps are in it.
  s.err = testing::internal::GetCapturedStderr();
  return s;
}

// Sets LANDGEN_THREADS for the lifetime of the object.
struct ThreadsVariable {
  explicit ThreadsVariable(const std::string& value) {
    setenv("LANDGEN_THREADS", value.c_str(), 1);
  }
  // The variable is removed, not set back to what it held before the object was made.
  ~ThreadsVariable() { unsetenv("LANDGEN_THREADS"); }
};

TEST(Writers, SceneOfTwoByTwoIsExact) {
  // Sea at 0.5: face 0 lies wholly in it; face 1 climbs 1.5 over a Y step of 25.
  TempFolder folder;
  // A height is scaled by ZSize / HeightRange = 100, so 0.5 becomes Z 50 and 2.0 becomes 200. The
  // steps are 200 / 2 = 100 along X and 50 / 2 = 25 along Y. Snow at 2.0 lies above the mean of
  // both faces, 0.5 and 1.0, and plays no part.
  HandLandscape land(2, {0.5f, 0.5f, 0.5f, 2.0f}, 2.0f, 0.5f, 2.0f);
  land.run.params.XSize = 200;
  land.run.params.YSize = 50;
  land.run.params.ZSize = 200;
  const std::string head =
      "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
      "Named object: \"Fractal Mtn\"\r\n"
      "Tri-mesh, Vertices: 4     Faces: 2\r\n"
      "Vertex list:\r\n"
      "Vertex 0:  X: 0.000000     Y: 0.000000     Z: 50.000000\r\n"
      "Vertex 1:  X: 100.000000     Y: 0.000000     Z: 50.000000\r\n"
      "Vertex 2:  X: 0.000000     Y: 25.000000     Z: 50.000000\r\n"
      "Vertex 3:  X: 100.000000     Y: 25.000000     Z: 200.000000\r\n"
      "Face list:\r\n";
  const std::string face0 = "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
  const std::string face1 = "Face 1:    A:1 B:3 C:2 AB:1 BC:1 CA:1\r\n";
  // Written with and without materials under the same name, the second file replacing the first;
  // just the two material lines may differ.
  for (int16_t materials : {1, 0}) {
    land.run.params.Materials = materials;
    land.run.params.Filename = folder.File("SCENE.ASC");
    WriteStatus s = WriteMeshFile(land.run);
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.vertices, 0);
    EXPECT_EQ(s.faces, 0);
    EXPECT_EQ(s.close, 0);
    EXPECT_EQ(s.err, "");
    const std::string expected =
        materials ? head + face0 + "Material:\"BLUE GLASS\"\r\n" + face1 +
                        "Material:\"BEIGE MATTE\"\r\n"
                  : head + face0 + face1;
    EXPECT_EQ(ReadWholeFile(land.run.params.Filename), expected) << "Materials " << materials;
  }
}

TEST(Writers, FaceMaterialTable) {
  // N 2 and ZSize = HeightRange: a corner's steepness is 4 |h - mean| ÷ its grid size.
  struct Case {
    const char* what;
    int16_t xsize, ysize;
    float hA, hB, hC, sea, snow;
    const char* material;
  };
  // 6.75 is the exact limit: with heights 0, 0 and 6.75 the mean is 2.25, the last corner is 4.5
  // away from it, and 4 x 4.5 / 4 is 4.5. The next float up is the smallest height that must count
  // as steep.
  const float justAbove = std::nextafter(6.75f, 7.0f);
  // The mean of 1, 1 and this value is less than 1 in double, but the nearest float is 1.0 itself,
  // so the face reaches a snow height of 1.
  const float belowOne = std::nextafter(1.0f, 0.0f);
  // The rows fix the order of the choice, snow before water and water before steepness, and the
  // step each corner is measured against. With XSize 2 and heights 0, 0 and 6.75, corner C gives 4
  // x 4.5 / 2 = 9 and is steep, while A and B, 2.25 from the mean, come to 4.5 at most.
  const Case cases[] = {
      {"all corners at sea", 4, 4, 0, 0, 0, 0, 100, "BLUE GLASS"},
      {"two corners at sea is not water", 4, 4, 0, 0, 1, 0, 100, "GREEN MATTE"},
      {"mean at the snow height", 4, 4, 100, 100, 100, 0, 100, "WHITE MATTE"},
      {"snow before water", 4, 4, 0, 0, 0, 0, 0, "WHITE MATTE"},
      {"mean narrowed to float reaches snow", 4, 4, 1, 1, belowOne, 0, 1, "WHITE MATTE"},
      {"snow before steepness", 4, 4, 0, 0, 60, -1, 20, "WHITE MATTE"},
      {"steepness exactly 4.5 is gentle", 4, 4, 0, 0, 6.75f, -1, 100, "GREEN MATTE"},
      {"steepness just above 4.5", 4, 4, 0, 0, justAbove, -1, 100, "BEIGE MATTE"},
      {"corner C against the X step", 2, 4, 0, 0, 6.75f, -1, 100, "BEIGE MATTE"},
      {"corner C not against the Y step", 4, 2, 0, 0, 6.75f, -1, 100, "GREEN MATTE"},
      {"corner A against the Y step", 2, 4, 6.75f, 0, 0, -1, 100, "GREEN MATTE"},
      {"corner A with a small Y step", 4, 2, 6.75f, 0, 0, -1, 100, "BEIGE MATTE"},
      {"corner B with a small Y step", 4, 2, 0, 6.75f, 0, -1, 100, "BEIGE MATTE"},
      {"steep descent counts too", 4, 4, 10, 10, 3.0f, -1, 100, "BEIGE MATTE"},
  };
  for (const Case& c : cases) {
    // The face uses vertices 0, 1 and 2; the fourth height just fills the 2 by 2 grid.
    HandLandscape land(2, {c.hA, c.hB, c.hC, 0}, 8.0f, c.sea, c.snow);
    land.run.params.XSize = c.xsize;
    land.run.params.YSize = c.ysize;
    land.run.params.ZSize = 8;
    char line[MaxMaterialLine];
    // The returned value marks where the text ends, so the test doesn't depend on a closing zero
    // in the buffer.
    const std::string got(line, WriteFaceMaterial(line, 0, 1, 2, land.run));
    EXPECT_EQ(got, std::string("Material:\"") + c.material + "\"\r\n") << c.what;
  }
}

TEST(Writers, IncludeFileValuesAndLayout) {
  // ZSize = HeightRange, so a value is the height above the sea, truncated toward zero.
  std::vector<float> h(256);
  // The 0.75 tells truncation from rounding: point 2 lies 2.75 above the sea and must be written
  // as 2, not 3.
  for (int k = 0; k < 256; ++k) h[k] = 10.0f + static_cast<float>(k) + 0.75f;
  h[0] = 10.0f;             // at the sea
  h[1] = 10.999f;           // just below 1
  h[255] = 10.0f + 300.5f;  // 300 keeps its low 8 bits: 44
  HandLandscape land(16, h, 256.0f, 10.0f, 1000.0f);
  land.run.FaceCount = 0;
  land.run.params.FileType = 1;
  // Equal to the height range, which makes the scale 1 and lets the heights be read straight off
  // as values.
  land.run.params.ZSize = 256;
  TempFolder folder;
  land.run.params.Filename = folder.File("FRACTAL.INC");
  WriteStatus s = WriteMeshFile(land.run);
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.vertices, 0);
  EXPECT_EQ(s.faces, 0);
  EXPECT_EQ(s.close, 0);

  // Each data line ends with a line end and two tabs, so the start of the next line is already
  // there and the file closes with two loose tabs.
  std::string expected = ";;\r\n;; Varnholt Landscape Mesh File\r\n;;\r\n.fardata\tVH_MESH\r\n\tVH_DATA\t";
  // 16 points a side give 128 lines of two values.
  for (int line = 0; line < 128; ++line) {
    char text[32];
    const int a = 2 * line, b = 2 * line + 1;
    // Point 1 is 0.999 above the sea and is cut to 0. Point 255 is 300.5 above it: 300 - 256 = 44.
    std::snprintf(text, sizeof text, "db %2u,%2u\r\n\t\t", a <= 1 ? 0u : unsigned(a),
                  b == 1 ? 0u : b == 255 ? 44u : unsigned(b));
    expected += text;
  }
  const std::string file = ReadWholeFile(land.run.params.Filename);
  EXPECT_EQ(file, expected);
  // Spelled out by hand as well, so a slip in the loop that builds the expected text can't hide
  // one in the writer.
  EXPECT_NE(file.find("\tVH_DATA\tdb  0, 0\r\n\t\tdb  2, 3\r\n"), std::string::npos);
  EXPECT_NE(file.find("\t\tdb 10,11\r\n"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 13), "db 254,44\r\n\t\t");
}

TEST(Writers, OpeningRules) {
  TempFolder folder;
  // The folder path, one slash and 79 less the path's length add up to 80, the longest name
  // allowed. The path itself must be shorter than 79 characters, or the subtraction wraps around.
  const std::string name80 = folder.path + "/" + std::string(79 - folder.path.size(), 'a');
  ASSERT_EQ(name80.size(), 80u);
  struct Case {
    std::string name;
    int8_t type;
    bool opened;
    bool created;
    std::string err;
  };
  const Case cases[] = {
      {"", 2, false, false, "landgen: no output file name for file type 2\n"},
      {name80 + "b", 0, false, false, "landgen: file name longer than 80 characters\n"},
      {name80, 0, true, true, ""},
      {folder.File("OTHER.BIN"), 2, true, true, ""},
      {"/nonexistent/x.asc", 0, false, false,
       "landgen: /nonexistent/x.asc: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    HandLandscape land = RandomLandscape(4, 1);
    land.run.params.Filename = c.name;
    land.run.params.FileType = c.type;
    WriteStatus s = WriteMeshFile(land.run);
    EXPECT_EQ(s.opened, c.opened) << c.name;
    EXPECT_EQ(s.err, c.err) << c.name;
    // An empty name is no path to look up, so that row checks just the refusal and its message.
    if (!c.name.empty()) {
      EXPECT_EQ(FileExists(c.name), c.created) << c.name;
    }
  }
  // Any other file type leaves an empty file; an existing file is truncated.
  const std::string other = folder.File("OTHER.BIN");
  EXPECT_EQ(ReadWholeFile(other), "");
  // Gives the file contents that a writer adding to it, or failing to replace it, would leave
  // behind.
  std::FILE* f = std::fopen(other.c_str(), "wb");
  std::fputs("old text that must go", f);
  std::fclose(f);
  HandLandscape land = RandomLandscape(2, 2);
  land.run.params.Filename = other;
  ASSERT_TRUE(WriteMeshFile(land.run).opened);
  EXPECT_EQ(ReadWholeFile(other).substr(0, 20), "Ambient light color:");
  EXPECT_EQ(ReadWholeFile(other).find("old text"), std::string::npos);
}

TEST(Writers, SameBytesOnAnyNumberOfThreads) {
  struct Case {
    uint32_t N;
    int8_t type;
    int16_t materials, xsize, ysize;
  };
  const Case cases[] = {{2, 0, 1, 200, 200}, {64, 0, 1, 200, 77}, {128, 0, 0, 33, 300},
                        {256, 1, 0, 256, 256}};
  TempFolder folder;
  for (const Case& c : cases) {
    HandLandscape land = RandomLandscape(c.N, c.N);
    land.run.params.FileType = c.type;
    land.run.params.Materials = c.materials;
    land.run.params.XSize = c.xsize;
    land.run.params.YSize = c.ysize;
    // The include file holds no faces, so the landscape must announce none.
    if (c.type == 1) land.run.FaceCount = 0;
    std::string first;
    // 64 threads on the grid of 2 by 2 is far more than its four vertices, so some threads may
    // find nothing to do. The count is set straight in the run, not through LANDGEN_THREADS.
    for (const char* threads : {"1", "2", "7", "64"}) {
      land.run.WriterThreads = static_cast<unsigned>(std::atoi(threads));
      land.run.params.Filename = folder.File(std::string("T") + threads);
      WriteStatus s = WriteMeshFile(land.run);
      ASSERT_EQ(s.close, 0) << threads;
      const std::string file = ReadWholeFile(land.run.params.Filename);
      if (first.empty()) {
        first = file;
        ASSERT_GT(first.size(), 100u);
      } else {
        EXPECT_TRUE(file == first) << "N " << c.N << " with " << threads << " threads";
      }
    }
  }
}

TEST(Writers, ThreadSetting) {
  // An empty value is ignored without a word.
  {
    // The block ends the object's life, which unsets the variable before the cases below set their
    // own.
    ThreadsVariable empty("");
    const WriterThreadSetting read = ReadWriterThreadSetting();
    EXPECT_EQ(read.warning, "");
    EXPECT_GE(read.count, 1u);
  }
  struct Case {
    const char* value;
    bool valid;
  };
  // 1 and 256 are both allowed, 0 and 257 lie just outside. The rest are a sign, a trailing
  // letter, a leading blank and a number too large for 64 bits; none of them may be read in part,
  // such as 4x as 4.
  const Case cases[] = {{"1", true},  {"3", true},   {"256", true}, {"0", false},
                        {"257", false}, {"-2", false}, {"4x", false}, {" 4", false},
                        {"99999999999999999999", false}};
  for (const Case& c : cases) {
    ThreadsVariable setting(c.value);
    const WriterThreadSetting read = ReadWriterThreadSetting();
    const unsigned n = read.count;
    const std::string err = read.warning;
    if (c.valid) {
      EXPECT_EQ(n, static_cast<unsigned>(std::atoi(c.value))) << c.value;
      EXPECT_EQ(err, "") << c.value;
    } else {
      // hardware_concurrency may return 0 when the number isn't known; one thread is expected
      // then.
      EXPECT_EQ(n, std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1)
          << c.value;
      EXPECT_EQ(err, "landgen: LANDGEN_THREADS must be a whole number from 1 to 256; ignoring it\n")
          << c.value;
    }
  }
}

TEST(Writers, WriteFailurePartWayIsReported) {
  // A file-size limit makes a write fail once the file has reached it, in the middle of the
  // vertex list, while the other threads are still formatting.
  TempFolder folder;
  // 128 x 128 = 16,384 vertices at no less than 56 bytes a line come to over 900,000 bytes, so the
  // limit of 300,000 is met well before the faces.
  HandLandscape land = RandomLandscape(128, 5);
  land.run.params.Filename = folder.File("SHORT.ASC");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Just the soft limit is lowered, since a process may raise that again up to the hard one
  // without special rights.
  small.rlim_cur = 300000;
  // Ignored before the limit takes effect: the default action of this signal would end the whole
  // test program, while an ignored one lets the write return an error.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteStatus s;
  land.run.WriterThreads = 8;
  s = WriteMeshFile(land.run);
  // The limit and the handler are put back before the first check, because a failing ASSERT leaves
  // the function and would carry them into later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(s.opened);
  EXPECT_NE(s.vertices, 0);
  EXPECT_NE(s.close, 0);
  // The whole text is compared, so the failure is reported once although both the vertices and the
  // close return an error.
  EXPECT_EQ(s.err, "landgen: " + land.run.params.Filename + ": File too large\n");
  // The cut file never takes the name, and its temporary is gone.
  EXPECT_TRUE(FilesIn(folder.path).empty());
}

}  // namespace
