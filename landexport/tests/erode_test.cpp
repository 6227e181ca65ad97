// landexport --erode end to end: landgen's landscapes eroded by the real program in a
// temporary folder, the outputs compared byte for byte across thread counts, read by the
// tools they are made for, and the erosion maps and materials checked against the heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "erode_landscape.h"
#include "export_test_support.h"
#include "landform_measures.h"
#include "parallel.h"
#include "scene_reader.h"

namespace {

ProgramResult RunLandexportThreads(const TempFolder& folder, std::vector<std::string> args, int threads) {
  ProgramRun run;
  run.path = LANDEXPORT_BIN;
  run.args = std::move(args);
  run.cwd = folder.path;
  if (threads > 0)
    run.env = {"LANDEXPORT_THREADS=" + std::to_string(threads)};
  else
    run.unset_env = {"LANDEXPORT_THREADS"};
  run.timeout_seconds = 300;
  return RunProgram(run);
}

std::string Validate(const std::string& glb) {
  TempFolder here;
  ProgramResult r = RunShell(here, std::string("node '") + GLTF_VALIDATE_SCRIPT + "' '" + PROJECT_ROOT +
                                       "/node_modules' '" + glb + "'");
  return r.out + r.err;
}

// The bands of rows a --verbose run reports.
int BandsReported(const std::string& err) {
  const size_t at = err.find(" bands of rows");
  if (at == std::string::npos) return -1;
  const size_t start = err.rfind(' ', at - 1);
  return std::stoi(err.substr(start + 1, at - start - 1));
}

TEST(Erode, GivesTheSameBytesOnAnyNumberOfThreads) {
  struct Case {
    const char* name;
    std::vector<std::string> landgen;
    const char* input;
    std::vector<std::string> options;
    uint32_t side;
  } cases[] = {
      {"-i3", {"-i3", "-nIN.ASC"}, "IN.ASC", {}, 8},
      {"-i5 without materials", {"-i5", "-m0", "-nIN.ASC"}, "IN.ASC", {}, 32},
      {"-i6 without a sea", {"-i6", "-w0", "-nIN.ASC"}, "IN.ASC", {}, 64},
      {"-i7 in an odd box", {"-i7", "-x301", "-y77", "-z555", "-nIN.ASC"}, "IN.ASC", {}, 128},
      {"an include file", {"-t1", "-nIN.INC"}, "IN.INC", {}, 256},
      {"-i9", {"-i9", "-nIN.ASC"}, "IN.ASC", {"--erode-steps", "40"}, 512},
      {"-i11", {"-i11", "-m0", "-nIN.ASC"}, "IN.ASC", {"--erode-steps", "4"}, 2048},
  };
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const Case& c : cases)
    for (const std::string model : {"pipes", "rivers"}) {
      SCOPED_TRACE(std::string(c.name) + ", --erode-model " + model);
      const bool rivers = model == "rivers";
      TempFolder folder;
      ProgramResult made = RunLandgen(folder, c.landgen);
      ASSERT_EQ(made.status, 0) << made.err;
      const std::vector<std::string> names = {"out.glb", "out.png", "pv.png", "m_flow.png", "m_wear.png",
                                              "m_deposit.png", "m_lakes.png", "m_drainage.png", "r.geojson"};
      std::vector<std::string> first(names.size());
      for (int threads : {1, 2, 3, 7, 0}) {
        std::vector<std::string> args = {"--erode", "--erode-model", model, "--verbose", "--erosion-maps", "m"};
        if (rivers) args.insert(args.end(), {"--rivers", "r.geojson"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.input, "out.glb", "out.png", "--preview", "pv.png"});
        ProgramResult r = RunLandexportThreads(folder, args, threads);
        ASSERT_EQ(r.status, 0) << r.err;
        const int used = threads > 0 ? threads : all;
        if (!rivers) {
          EXPECT_EQ(BandsReported(r.err), std::min<int>(used, (c.side + 7) / 8)) << r.err;
        }
        for (size_t k = 0; k < (rivers ? names.size() : 6); ++k) {
          const std::string bytes = ReadWholeFile(folder.File(names[k]));
          ASSERT_FALSE(bytes.empty()) << names[k];
          if (threads == 1)
            first[k] = bytes;
          else
            EXPECT_TRUE(bytes == first[k]) << names[k] << " differs with " << threads << " threads";
        }
      }
      // Eroding changed the landscape.
      ASSERT_EQ(RunLandexport(folder, {c.input, "plain.png"}).status, 0);
      EXPECT_NE(ReadWholeFile(folder.File("plain.png")), first[1]);
    }
}

TEST(Erode, GoesOnWithFewerThreadsWhenSomeCannotStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces pthread_create, which the sanitizer's runtime holds";
#endif
  TempFolder scene;
  ASSERT_EQ(RunLandgen(scene, {"-i7", "-nIN.ASC"}).status, 0);
  const std::vector<std::string> args = {"--erode", "--erode-model", "pipes", "--verbose", "--erosion-maps", "m",
                                         "IN.ASC", "out.glb", "out.png"};
  const std::vector<std::string> files = {"out.glb", "out.png", "m_flow.png", "m_wear.png", "m_deposit.png"};
  ProgramResult reference = RunLandexportThreads(scene, args, 7);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(BandsReported(reference.err), 7) << reference.err;
  for (const char* from : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string("thread starts fail from the ") + from + "th on");
    TempFolder folder;
    ProgramRun run;
    run.path = LANDEXPORT_BIN;
    run.args = args;
    run.args[6] = scene.File("IN.ASC");
    run.cwd = folder.path;
    run.env = {"LANDEXPORT_THREADS=7", std::string("LD_PRELOAD=") + FAILING_CALLS_LIB,
               std::string("OROGENA_FAIL_THREADS_FROM=") + from};
    run.timeout_seconds = 120;
    const ProgramResult r = RunProgram(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const int bands = BandsReported(r.err);
    EXPECT_GE(bands, 1) << r.err;
    EXPECT_LT(bands, 7) << r.err;
    if (std::string(from) == "1") {
      EXPECT_EQ(bands, 1) << r.err;
    }
    for (const std::string& name : files)
      EXPECT_TRUE(ReadWholeFile(folder.File(name)) == ReadWholeFile(scene.File(name))) << name;
  }
}

TEST(Erode, RefusesBadSettingsAsUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string threads;
    const char* message;
  } cases[] = {
      {"negative talus", {"--erode", "--erode-talus", "-0.5"}, "", "--erode-talus needs a slope of 0 or more"},
      {"talus not a number", {"--erode", "--erode-talus=nan"}, "", "--erode-talus needs a slope of 0 or more"},
      {"negative rain", {"--erode", "--erode-rain", "-1"}, "", "--erode-rain needs a depth of 0 or more"},
      {"erosion above 1", {"--erode", "--erode-erosion", "1.5"}, "", "--erode-erosion needs a share from 0 to 1"},
      {"negative deposition", {"--erode", "--erode-deposition=-0.1"}, "", "--erode-deposition needs a share"},
      {"no steps", {"--erode", "--erode-steps", "0"}, "", "--erode-steps needs a whole number from 1"},
      {"steps not whole", {"--erode", "--erode-steps", "2.5"}, "", "--erode-steps needs a whole number from 1"},
      {"negative seed", {"--erode", "--erode-seed", "-3"}, "", "--erode-seed needs a whole number"},
      {"unknown option", {"--erode", "--erode-wind", "3"}, "", "unknown option '--erode-wind'"},
      {"maps without --erode", {"--erosion-maps", "m"}, "", "--erosion-maps needs --erode"},
      {"steps without --erode", {"--erode-steps", "200"}, "", "--erode-steps needs --erode"},
      {"unknown model", {"--erode", "--erode-model", "wind"}, "", "--erode-model needs rivers, pipes or both, not 'wind'"},
      {"rain with the rivers", {"--erode", "--erode-rain", "0.1"}, "",
       "--erode-rain tunes the pipe model: it needs --erode-model pipes or both"},
      {"years with the pipes", {"--erode", "--erode-model", "pipes", "--erode-years", "100"}, "",
       "--erode-years tunes the rivers: it needs --erode-model rivers or both"},
      {"no years", {"--erode", "--erode-years", "0"}, "", "--erode-years needs a time above 0"},
      {"incision above 1", {"--erode", "--erode-incision", "2"}, "", "--erode-incision needs a rate above 0"},
      {"half-open edges", {"--erode", "--erode-edges", "half"}, "", "--erode-edges needs open or closed, not 'half'"},
      {"rivers not GeoJSON", {"--erode", "--rivers", "r.json"}, "", "--rivers needs a .geojson file"},
      {"river area without rivers", {"--erode", "--river-area", "5"}, "", "--river-area needs --rivers"},
  };
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i3", "-nIN.ASC"}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.path = LANDEXPORT_BIN;
    run.args = c.args;
    run.args.insert(run.args.end(), {"IN.ASC", "out.png"});
    run.cwd = folder.path;
    if (!c.threads.empty()) run.env = {"LANDEXPORT_THREADS=" + c.threads};
    ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("landexport: ") + c.message, 0), 0u) << r.err;
    EXPECT_FALSE(FileExists(folder.File("out.png")));
  }
}

// A LANDEXPORT_THREADS out of range is ignored with the warning every run gives, as it is
// without --erode; the erosion then runs on all cores and gives the same bytes.
TEST(Erode, AThreadCountOutOfRangeIsIgnoredWithAWarning) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i3", "-nIN.ASC"}).status, 0);
  std::string reference;
  for (const char* threads : {"", "0", "257"}) {
    SCOPED_TRACE(threads);
    ProgramRun run;
    run.path = LANDEXPORT_BIN;
    run.args = {"--erode", "--erode-steps", "20", "IN.ASC", "out.png"};
    run.cwd = folder.path;
    if (*threads) run.env = {std::string("LANDEXPORT_THREADS=") + threads};
    else run.unset_env = {"LANDEXPORT_THREADS"};
    ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.status, 0) << r.err;
    if (*threads) {
      EXPECT_EQ(r.err, "landexport: LANDEXPORT_THREADS must be a whole number from 1 to 256; ignoring it\n");
    }
    const std::string bytes = ReadWholeFile(folder.File("out.png"));
    if (reference.empty()) reference = bytes;
    EXPECT_EQ(bytes, reference);
  }
}

TEST(Erode, RefusesAMeshThatIsNotAGrid) {
  TempFolder folder;
  std::ofstream(folder.File("tent.asc"))
      << "Named object: \"Tent\"\nTri-mesh, Vertices: 4     Faces: 2\nVertex list:\n"
         "Vertex 0:  X: 0     Y: 0     Z: 0\nVertex 1:  X: 10     Y: 0     Z: 0\n"
         "Vertex 2:  X: 0     Y: 10     Z: 0\nVertex 3:  X: 12     Y: 10     Z: 5\n"
         "Face list:\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\nFace 1:    A:1 B:3 C:2\n";
  ProgramResult r = RunLandexport(folder, {"--erode", "tent.asc", "t.glb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "landexport: tent.asc: the mesh is not a square grid of vertices (N x N, in rows), which --erode "
            "needs; the mesh formats (.glb .obj .ply) take any mesh\n");
  EXPECT_FALSE(FileExists(folder.File("t.glb")));
}

TEST(Erode, TheErodedMeshesPassTheirTools) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i6", "-nIN.ASC"}).status, 0);
  ProgramResult r = RunLandexport(folder, {"--erode", "IN.ASC", "out.glb", "out.obj", "out.ply", "out.stl"});
  ASSERT_EQ(r.status, 0) << r.err;
  if (HaveTool("node") && FileExists(std::string(PROJECT_ROOT) + "/node_modules/gltf-validator/package.json")) {
    const std::string report = Validate(folder.File("out.glb"));
    EXPECT_EQ(report.substr(0, report.find('\n')), "errors 0 warnings 0 infos 0 hints 0") << report;
  } else {
    ADD_FAILURE() << "node or gltf-validator missing (scripts/install-deps.sh installs them)";
  }
  REQUIRE_TOOL("assimp");
  for (const char* file : {"out.glb", "out.obj", "out.ply", "out.stl"}) {
    ProgramResult info = RunShell(folder, std::string("assimp info '") + file + "'");
    EXPECT_EQ(info.status, 0) << file << info.out << info.err;
    EXPECT_NE(info.out.find("Faces:"), std::string::npos) << file << info.out;
  }
  REQUIRE_TOOL("admesh");
  ProgramResult check = RunShell(folder, "admesh out.stl");
  ASSERT_EQ(check.status, 0) << check.err;
  for (const char* line : {"Facets with 1 disconnected edge  :     0", "Number of parts       :     1",
                           "Degenerate facets     :     0", "Facets reversed       :     0"})
    EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
}

// A scene of side x side points one unit apart with the given heights, faces in landgen's
// order, without materials.
std::string MakeGridScene(uint32_t side, const std::vector<float>& z) {
  std::string text = "Named object: \"Fractal Mtn\"\nTri-mesh, Vertices: " + std::to_string(side * side) +
                     "     Faces: " + std::to_string(2 * (side - 1) * (side - 1)) + "\nVertex list:\n";
  char line[160];
  for (uint32_t k = 0; k < side * side; ++k) {
    std::snprintf(line, sizeof line, "Vertex %u:  X: %f     Y: %f     Z: %f\n", k, double(k % side),
                  double(k / side), double(z[k]));
    text += line;
  }
  text += "Face list:\n";
  for (uint32_t y = 0; y + 1 < side; ++y)
    for (uint32_t x = 0; x + 1 < side; ++x) {
      const uint32_t k = y * side + x, f = 2 * (y * (side - 1) + x);
      std::snprintf(line, sizeof line, "Face %u:    A:%u B:%u C:%u AB:1 BC:1 CA:1\nFace %u:    A:%u B:%u C:%u AB:1 BC:1 CA:1\n",
                    f, k, k + 1, k + side, f + 1, k + 1, k + side + 1, k + side);
      text += line;
    }
  return text;
}

// A map's values in scene units (pixel / 65535 x Scale), and where its largest value lies.
struct MapValues {
  std::vector<double> v;
  double scale = 0;
  uint32_t most_x = 0, most_y = 0;
};

MapValues ReadMap(const std::string& path, uint32_t side) {
  MapValues m;
  PngPicture p;
  EXPECT_TRUE(ReadPng(path, p)) << path;
  EXPECT_EQ(p.width, side);
  EXPECT_EQ(p.height, side);
  EXPECT_EQ(p.bit_depth, 16);
  EXPECT_EQ(p.color_type, 0) << "grey";
  EXPECT_FALSE(p.scale.empty()) << path;
  m.scale = p.scale.empty() ? 0 : std::stod(p.scale);
  uint16_t most = 0;
  for (size_t i = 0; i < p.samples.size(); ++i) {
    m.v.push_back(p.samples[i] / 65535.0 * m.scale);
    if (p.samples[i] > most) most = p.samples[i], m.most_x = uint32_t(i % side), m.most_y = uint32_t(i / side);
  }
  if (m.scale > 0) {
    EXPECT_EQ(most, 65535) << path;
  }
  return m;
}

// The heights of a 16-bit height map, from its HeightRange.
std::vector<double> ReadHeights(const std::string& path) {
  PngPicture p;
  EXPECT_TRUE(ReadPng(path, p)) << path;
  double lo = 0, hi = 0;
  std::sscanf(p.height_range.c_str(), "%lf %lf", &lo, &hi);
  std::vector<double> h;
  for (uint16_t v : p.samples) h.push_back(lo + v / 65535.0 * (hi - lo));
  return h;
}

TEST(ErosionMaps, LieOnTheValleyAndAreZeroOnTheSea) {
  // A V-shaped valley falling to +Y that opens out into a basin (its sides come down to the
  // basin as its floor does, with no cliff at its end), then two rows of sea at the lowest
  // height.
  const uint32_t n = 64, end = 44, basin_end = 60;
  std::vector<float> z(n * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x)
      z[y * n + x] = y < end ? 1 + 0.5f * float(end - y) * (1 + std::fabs(float(x) - 31.5f) / float(end))
                     : y < basin_end ? 1.0f : 0.0f;
  // The heights in picture order.
  std::vector<float> seen(z.size());
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) seen[size_t{y} * n + x] = z[size_t{n - 1 - y} * n + x];
  TempFolder folder;
  std::ofstream(folder.File("valley.asc")) << MakeGridScene(n, z);
  for (const char* steps : {"100", "300", "600"}) {
    SCOPED_TRACE(std::string(steps) + " steps");
    ProgramResult r = RunLandexport(folder, {"--erode", "--erode-model", "pipes", "--erode-steps", steps,
                                             "--erosion-maps", "v", "valley.asc", "after.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const MapValues flow = ReadMap(folder.File("v_flow.png"), n);
    const MapValues wear = ReadMap(folder.File("v_wear.png"), n);
    const MapValues deposit = ReadMap(folder.File("v_deposit.png"), n);
    // The floor is the two middle columns; the maps have the height map's orientation, north
    // (the grid's last row, the valley's lower end) at the top.
    EXPECT_TRUE(flow.most_x == 31 || flow.most_x == 32) << flow.most_x;
    EXPECT_TRUE(wear.most_x == 31 || wear.most_x == 32) << wear.most_x;
    EXPECT_GT(flow.most_y, n - 1 - end) << "in the valley";
    EXPECT_GT(wear.most_y, n - 1 - end) << "in the valley";
    EXPECT_LE(deposit.most_y, n - 1 - end) << "at or beyond the valley's lower end";
    // Wear and deposit are the change of height, to the maps' and the height map's steps.
    const std::vector<double> after = ReadHeights(folder.File("after.png"));
    ASSERT_EQ(after.size(), size_t{n} * n);
    double hi = *std::max_element(after.begin(), after.end());
    const double tolerance = (wear.scale + deposit.scale + hi) / 65535 * 1.01;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(wear.v[i] - deposit.v[i], seen[i] - after[i], tolerance) << "point " << i;
      if (seen[i] == 0) {
        ASSERT_EQ(flow.v[i], 0) << "sea point " << i;
        ASSERT_EQ(wear.v[i], 0) << "sea point " << i;
        ASSERT_EQ(deposit.v[i], 0) << "sea point " << i;
      }
    }
  }
}

TEST(Erode, TheDefaultRunCutsDownWhereTheWaterRuns) {
  // At -i10, the default run lowers the 1 % of points with the most flow by at least 1 % of
  // the height range, on the mean.
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i10", "-nIN.ASC"}, 5).status, 0);
  ASSERT_EQ(RunLandexportThreads(folder, {"IN.ASC", "before.png"}, 0).status, 0);
  const ProgramResult r = RunLandexportThreads(folder, {"--erode", "--erosion-maps", "m", "IN.ASC", "after.png"}, 0);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> before = ReadHeights(folder.File("before.png"));
  const std::vector<double> after = ReadHeights(folder.File("after.png"));
  const MapValues flow = ReadMap(folder.File("m_flow.png"), 1024);
  ASSERT_EQ(before.size(), flow.v.size());
  ASSERT_EQ(after.size(), flow.v.size());
  std::vector<uint32_t> order(flow.v.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t top = order.size() / 100;
  std::partial_sort(order.begin(), order.begin() + top, order.end(), [&](uint32_t a, uint32_t b) {
    return flow.v[a] != flow.v[b] ? flow.v[a] > flow.v[b] : a < b;
  });
  double change = 0;
  for (size_t k = 0; k < top; ++k) change += after[order[k]] - before[order[k]];
  const auto [lo, hi] = std::minmax_element(before.begin(), before.end());
  EXPECT_LT(change / double(top), -0.01 * (*hi - *lo)) << "mean change of the points with the most flow";
}

TEST(ErosionMaps, FollowSizeLikeTheHeightMap) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i6", "-nIN.ASC"}).status, 0);
  for (uint32_t size : {40u, 100u}) {
    SCOPED_TRACE("--size " + std::to_string(size));
    ProgramResult r = RunLandexport(folder, {"--erode", "--erosion-maps", "m", "--size", std::to_string(size), "IN.ASC",
                                             "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> heights = ReadHeights(folder.File("out.png"));
    ASSERT_EQ(heights.size(), size_t{size} * size);
    const double sea = *std::min_element(heights.begin(), heights.end());
    size_t sea_points = 0;
    for (const char* name : {"m_flow.png", "m_wear.png", "m_deposit.png"}) {
      const MapValues map = ReadMap(folder.File(name), size);
      ASSERT_EQ(map.v.size(), heights.size()) << name;
      EXPECT_GT(map.scale, 0) << name;
      // Open sea: every point within 3 of it at the lowest height (a point a trace above the
      // sea, where enlarging rings near the coast, reads as the sea in 16 bits too).
      auto open_sea = [&](size_t i) {
        const int x = int(i % size), y = int(i / size), n = int(size);
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int u = std::clamp(x + dx, 0, n - 1), v = std::clamp(y + dy, 0, n - 1);
            if (heights[size_t(v) * size + size_t(u)] != sea) return false;
          }
        return true;
      };
      for (size_t i = 0; i < heights.size(); ++i)
        if (open_sea(i)) {
          ++sea_points;
          ASSERT_EQ(map.v[i], 0) << name << " sea point " << i;
        }
    }
    EXPECT_GT(sea_points, 0u);
  }
}

TEST(Erode, ASceneWithoutMaterialsStaysWithout) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i5", "-m0", "-nIN.ASC"}).status, 0);
  ProgramResult r = RunLandexport(folder, {"--erode", "IN.ASC", "out.obj"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(folder.File("out.mtl")));
  EXPECT_EQ(ReadWholeFile(folder.File("out.obj")).find("usemtl"), std::string::npos);
}

// A landscape of side x side points at the given steps, heights z, every face grass.
Landscape MakeGrid(uint32_t side, double step_x, double step_y, const std::vector<float>& z) {
  Landscape land;
  land.grid_size = side;
  land.vertex_count = side * side;
  land.face_count = 2 * (side - 1) * (side - 1);
  land.positions.Resize(size_t{side} * side * 3);
  for (uint32_t k = 0; k < side * side; ++k) {
    land.positions[k * 3] = float((k % side) * step_x);
    land.positions[k * 3 + 1] = float((k / side) * step_y);
    land.positions[k * 3 + 2] = z[k];
  }
  land.face_material.Resize(land.face_count);
  std::fill(land.face_material.begin(), land.face_material.end(), uint8_t{GrassMaterial});
  land.has_materials = true;
  land.faces_follow_grid = true;
  return land;
}

TEST(Erode, MaterialsFollowTheRuleOnTheNewHeights) {
  // One cell of 2 x 2 points: face 0 has corners A 0, B 1, C 2; face 1 has A 1, B 3, C 2.
  // Steps of 2 along X and 4 along Y: steep where a corner lies more than 2.25 steps of
  // rise off the mean, against the Y step for A and B and the X step for C.
  struct Case {
    const char* name;
    std::vector<float> z;  // points 0, 1, 2, 3
    float sea, snow;
    uint8_t face0, face1;
  } cases[] = {
      {"all at the sea", {1, 1, 1, 1}, 1, 50, WaterMaterial, WaterMaterial},
      {"two corners at the sea", {1, 1, 3, 1}, 1, 50, GrassMaterial, GrassMaterial},
      {"snow before water", {1, 1, 1, 1}, 1, 1, SnowMaterial, SnowMaterial},
      {"mean reaching the snow", {10, 10, 10, 40}, 0, 20, GrassMaterial, SnowMaterial},
      // Face 0: mean 4, corner C 6 off the mean: 6 x 2 / 2 = 6 > 4.5, against the X step.
      {"steep at C against X", {1, 1, 10, 4}, 0, 99, RockMaterial, RockMaterial},
      // Face 0: mean 2.2, corner A 6.6 off: 6.6 x 2 / 4 = 3.3, under 4.5 against the Y step;
      // face 1: A (point 1) 1.2 off the mean, C (point 2) 2.4 off: 2.4 x 2 / 2 = 2.4, gentle.
      {"gentle against Y", {8.8f, -1.1f, -1.1f, -1.1f}, -5, 99, GrassMaterial, GrassMaterial},
      // Face 0: mean 5, corner A 10 off: 10 x 2 / 4 = 5 > 4.5.
      {"steep at A against Y", {15, 0, 0, 0}, -5, 99, RockMaterial, GrassMaterial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Landscape land = MakeGrid(2, 2.0, 4.0, c.z);
    HeightGrid grid = MakeHeightGrid(land);
    grid.sea_height = c.sea;
    ChooseFaceMaterials(land, grid, MakeLayerRule(grid, c.snow));
    EXPECT_EQ(int(land.face_material[0]), int(c.face0));
    EXPECT_EQ(int(land.face_material[1]), int(c.face1));
  }
}

// landgen and the eroded grid paint by one rule: chosen again on a scene's grid before any
// erosion, every face keeps the material landgen gave it, whatever the box's sides, the
// sea and the snow levels.
TEST(Erode, TheRuleRepaintsLandgensScenesAsLandgenPaintedThem) {
  const std::vector<std::string> runs[] = {
      {"-i6"},
      {"-i7", "-x300", "-y120", "-z90"},
      {"-i5", "-x17", "-y1000", "-z400", "-w0.4", "-s0.6"},
      {"-i8", "-z3000", "-s0.8"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    TempFolder folder;
    std::vector<std::string> with_name = args;
    with_name.push_back("-nIN.ASC");
    ASSERT_EQ(RunLandgen(folder, with_name, 11).status, 0);
    Landscape land;
    std::string message;
    ASSERT_TRUE(ReadLandscape(folder.File("IN.ASC"), land, message)) << message;
    ASSERT_TRUE(land.has_materials);
    const std::vector<uint8_t> painted(land.face_material.begin(), land.face_material.end());
    const HeightGrid grid = MakeHeightGrid(land);
    ChooseFaceMaterials(land, grid, MakeLandRule(land, grid));
    size_t changed = 0, kinds[4] = {0, 0, 0, 0};
    for (size_t f = 0; f < painted.size(); ++f) changed += land.face_material[f] != painted[f], ++kinds[painted[f] & 3];
    EXPECT_EQ(changed, 0u) << "of " << painted.size() << " faces";
    EXPECT_GT(kinds[WaterMaterial] * kinds[RockMaterial] * kinds[GrassMaterial], 0u) << "every kind of ground is there";
  }
}

TEST(Erode, TheSnowHeightIsTheLowestMeanOfTheSnowFaces) {
  Landscape land = MakeGrid(3, 1, 1, {0, 3, 6, 9, 12, 15, 18, 21, 24});
  EXPECT_EQ(FindSnowHeight(land, MakeHeightGrid(land)), INFINITY);
  land.face_material[5] = SnowMaterial;  // cell (0, 1), second face: points 4, 7, 6
  land.face_material[7] = SnowMaterial;  // cell (1, 1), second face: points 5, 8, 7
  EXPECT_EQ(FindSnowHeight(land, MakeHeightGrid(land)), float((12.0 + 21 + 18) / 3));
}

}  // namespace

namespace {

// A plane tilted to the south with noise on it, its lowest row the sea.
std::vector<float> MakeTiltedPlane(uint32_t n) {
  std::vector<float> z(size_t{n} * n);
  uint32_t state = 12345;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      state = state * 1664525u + 1013904223u;
      z[size_t{y} * n + x] = y == 0 ? 0.0f : 2.0f + 0.2f * float(y) + float(state >> 8) / 16777216.0f;
    }
  return z;
}

}  // namespace

// The river network of a noisy tilted plane: a tree of reaches of Strahler order 3 or more
// that GDAL reads, each a line of at least two points, running down, with its drainage area
// and width; the drainage map says where the water gathers.
TEST(Rivers, ANoisyPlaneGrowsABranchingNetwork) {
  const uint32_t n = 96;
  TempFolder folder;
  std::ofstream(folder.File("plane.asc")) << MakeGridScene(n, MakeTiltedPlane(n));
  ProgramResult r = RunLandexport(folder, {"--erode", "--erode-years", "40000", "--rivers", "r.geojson",
                                           "--river-area", "40", "--erosion-maps", "m", "plane.asc", "e.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json net = nlohmann::json::parse(ReadWholeFile(folder.File("r.geojson")));
  ASSERT_EQ(net["type"], "FeatureCollection");
  int highest = 0, reaches = 0;
  for (const auto& f : net["features"]) {
    if (f["properties"]["kind"] != "river") continue;
    ++reaches;
    const auto& line = f["geometry"]["coordinates"];
    ASSERT_EQ(f["geometry"]["type"], "LineString");
    ASSERT_GE(line.size(), 2u);
    EXPECT_GE(double(line.front()[1]), double(line.back()[1])) << "a reach runs down the tilt";
    EXPECT_GE(double(f["properties"]["drainage_area"]), 40.0);
    EXPECT_GT(double(f["properties"]["width"]), 0.0);
    highest = std::max(highest, int(f["properties"]["strahler"]));
  }
  EXPECT_GE(highest, 3) << reaches << " reaches";
  ProgramResult info = RunShell(folder, "ogrinfo -ro -al -so r.geojson");
  ASSERT_EQ(info.status, 0) << info.out << info.err;
  EXPECT_NE(info.out.find("Feature Count: " + std::to_string(net["features"].size())), std::string::npos) << info.out;
  EXPECT_NE(ReadWholeFile(folder.File("m_drainage.png")).find("Scale"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(folder.File("m_lakes.png")).empty());
}

// A real landscape (LANDGEN_SEED=5 -i9) eroded by default: by measures written apart from
// the erosion's own routing, it drains to the sea and the edges but for its lakes, has no
// more pits nor steep steps than before, concave channels, no grain along the axes, and its
// big valleys lowered more than its small ones.
TEST(Rivers, ALandgenLandscapeComesOutShapedByRivers) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i9", "-nIN.ASC"}, 5).status, 0);
  Landscape land;
  std::string message;
  ASSERT_TRUE(ReadLandscape(folder.File("IN.ASC"), land, message)) << message;
  const uint32_t n = land.grid_size;
  std::vector<float> before(size_t{n} * n), after(before.size());
  for (size_t i = 0; i < before.size(); ++i) before[i] = land.positions[i * 3 + 2];
  const double step = double(land.positions[3]) - land.positions[0];
  const float sea = land.zmin;
  ErodeOptions options;
  options.erode = true;
  ErosionMaps maps;
  ErodeLandscape(land, options, &maps);
  for (size_t i = 0; i < after.size(); ++i) after[i] = land.positions[i * 3 + 2];
  const double talus = options.rivers.talus;
  const LandformMeasures raw = MeasureLandform({before.data(), n, step, sea, true, nullptr}, talus);
  const MeasuredGrid eroded{after.data(), n, step, sea, true, maps.lakes.data()};
  const LandformMeasures m = MeasureLandform(eroded, talus);
  const ChangeMeasures c = MeasureChange(before, eroded);
  EXPECT_LE(m.hollow_share, 0.01);
  EXPECT_LE(m.lake_share, 0.5 * raw.hollow_share);
  EXPECT_LE(m.pits_per_10k, raw.pits_per_10k);
  EXPECT_LE(m.steep_share, raw.steep_share);
  EXPECT_GE(m.concavity, 0.25);
  EXPECT_LE(m.concavity, 0.75);
  EXPECT_LE(c.axis_share, 0.32);
  EXPECT_GE(c.lowering_big, 0.02);
  EXPECT_GT(c.lowering_big, c.lowering_small);
  // The rivers and lakes are painted as water: faces above the sea drawn as water, lines
  // one point wide among them.
  size_t river_faces = 0, lake_faces = 0;
  for (size_t f = 0; f < land.face_count; ++f) {
    uint32_t corner[3];
    FaceCorners(land, f, corner);
    if (land.face_material[f] != WaterMaterial || after[corner[0]] <= sea) continue;
    const bool river = land.water[corner[0]] == RiverWater || land.water[corner[1]] == RiverWater;
    (river ? river_faces : lake_faces) += 1;
  }
  EXPECT_GT(river_faces, 100u);
  EXPECT_GT(lake_faces, 0u);
}

// A value too small for a double reads as 0, as the subnormal ones come to 0 in the
// erosion's floats: the same bytes as 0, not a refusal.
TEST(Erode, AValueTooSmallForADoubleReadsAsZero) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i4", "-nIN.ASC"}).status, 0);
  std::string outputs[3];
  const char* values[3] = {"0", "1e-400", "1e-310"};
  for (int k = 0; k < 3; ++k) {
    ProgramResult r = RunLandexport(folder, {"--erode", "--erode-model", "pipes", "--erode-steps", "8",
                                             "--erode-erosion", values[k], "IN.ASC", "out.png"});
    ASSERT_EQ(r.status, 0) << values[k] << r.err;
    outputs[k] = ReadWholeFile(folder.File("out.png"));
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
  ProgramResult big = RunLandexport(folder, {"--erode", "--erode-talus", "1e400", "IN.ASC", "out.png"});
  EXPECT_EQ(big.status, 2) << "a value too large is still refused";
}

// With --crs and --origin the network lies where the map does, in that system's metres,
// with a crs member that GDAL reads; without, in the scene's own units.
TEST(Rivers, TheNetworkLiesWhereTheMapDoes) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i7", "-nIN.ASC"}, 5).status, 0);
  ProgramResult r = RunLandexport(folder, {"--erode", "--extent", "2000", "--crs", "EPSG:32633", "--origin",
                                           "500000,6000000", "--rivers", "r.geojson", "IN.ASC", "o.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json net = nlohmann::json::parse(ReadWholeFile(folder.File("r.geojson")));
  EXPECT_EQ(net["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::32633");
  size_t points = 0;
  for (const auto& f : net["features"]) {
    const auto& g = f["geometry"];
    nlohmann::json lines = nlohmann::json::array();
    if (g["type"] == "LineString") lines.push_back(g["coordinates"]);
    if (g["type"] == "Polygon") lines = g["coordinates"];
    if (g["type"] == "MultiPolygon")
      for (const auto& polygon : g["coordinates"])
        for (const auto& ring : polygon) lines.push_back(ring);
    for (const auto& line : lines)
      for (const auto& p : line) {
        ++points;
        EXPECT_GE(double(p[0]), 500000 - 10.0);
        EXPECT_LE(double(p[0]), 502000 + 10.0);
        EXPECT_LE(double(p[1]), 6000000 + 10.0);
        EXPECT_GE(double(p[1]), 5998000 - 10.0);
      }
  }
  EXPECT_GT(points, 0u);
  ProgramResult info = RunShell(folder, "ogrinfo -ro -al -so r.geojson");
  EXPECT_NE(info.out.find("32633"), std::string::npos) << info.out << info.err;
}

namespace {

// The heights of land's grid, row 0 south.
std::vector<float> GridHeightsOf(const Landscape& land) {
  std::vector<float> z(size_t{land.grid_size} * land.grid_size);
  for (size_t i = 0; i < z.size(); ++i) z[i] = land.positions[i * 3 + 2];
  return z;
}

// What a watcher of an erosion was told: the steps in order and the grids it was shown.
struct Watched {
  std::vector<uint32_t> done, totals;
  std::vector<std::pair<uint32_t, std::vector<float>>> grids;  // after which step, the heights
};

}  // namespace

// A watcher of the erosion sees the grid as it stands at the end of a step: the heights it
// is shown after k steps are those of an erosion of k steps, to the bit, the last ones the
// result; and the erosion watched ends with the bits of the one not watched. (The tilted
// plane drains everywhere: the rivers' end has no hollow to fill after the last step.)
TEST(Erode, AWatcherSeesTheGridOfTheStepsDoneSoFar) {
  const uint32_t n = 70;
  // The rivers' years and steps in proportion, so that k steps of the whole run are a run
  // of k steps over k shares of the years (the same time step, exactly).
  auto set_steps = [](ErodeOptions& o, uint32_t steps) {
    o.settings.steps = steps;
    o.rivers.steps = steps;
    o.rivers.years = 1000.0 * steps;
  };
  struct Case {
    const char* name;
    ErodeModel model;
    uint32_t steps;
    unsigned threads;
  } cases[] = {
      {"the pipes, one thread", ErodeModel::Pipes, 11, 1},
      {"the pipes, in bands", ErodeModel::Pipes, 11, 4},
      {"the rivers", ErodeModel::Rivers, 5, 1},
      {"the rivers then the pipes", ErodeModel::Both, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErodeOptions o;
    o.erode = true;
    o.model = c.model;
    o.settings.threads = c.threads;
    o.rivers.diffusion = 0.01;
    set_steps(o, c.steps);
    Landscape unwatched = MakeGrid(n, 1.0, 1.0, MakeTiltedPlane(n));
    ErodeLandscape(unwatched, o, nullptr);

    Landscape land = MakeGrid(n, 1.0, 1.0, MakeTiltedPlane(n));
    Watched w;
    ErodeLandscape(land, o, nullptr, [&](uint32_t done, uint32_t total, const float* heights) {
      w.done.push_back(done);
      w.totals.push_back(total);
      if (heights) w.grids.emplace_back(done, std::vector<float>(heights, heights + size_t{n} * n));
    });
    EXPECT_EQ(GridHeightsOf(land), GridHeightsOf(unwatched)) << "watched, the erosion ends the same";
    const uint32_t total = uint32_t(w.done.size());
    for (uint32_t k = 0; k < total; ++k) ASSERT_EQ(w.done[k], k + 1);
    EXPECT_EQ(w.totals, std::vector<uint32_t>(total, total));
    ASSERT_FALSE(w.grids.empty());
    EXPECT_EQ(w.grids.back().first, total);
    EXPECT_EQ(w.grids.back().second, GridHeightsOf(land)) << "the last grid shown is the result";
    if (c.model == ErodeModel::Both) continue;  // the pipes' share of the steps is their own
    EXPECT_GT(w.grids.size(), 1u) << "grids are shown on the way";
    for (const auto& [done, heights] : w.grids) {
      SCOPED_TRACE("after step " + std::to_string(done));
      ErodeOptions fewer = o;
      set_steps(fewer, done);
      Landscape part = MakeGrid(n, 1.0, 1.0, MakeTiltedPlane(n));
      ErodeLandscape(part, fewer, nullptr);
      EXPECT_EQ(heights, GridHeightsOf(part));
    }
  }
}
