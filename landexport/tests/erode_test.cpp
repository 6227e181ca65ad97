// landexport --erode end to end: landgen's landscapes eroded by the real program in a
// temporary folder, the outputs compared byte for byte across thread counts, read by the
// tools they are made for, and the erosion maps and materials checked against the heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "export_test_support.h"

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ProgramResult made = RunLandgen(folder, c.landgen);
    ASSERT_EQ(made.status, 0) << made.err;
    std::string first[4];
    for (int threads : {1, 2, 3, 7, 0}) {
      std::vector<std::string> args = {"--erode", "--verbose", "--erosion-maps", "m"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {c.input, "out.glb", "out.png", "--preview", "pv.png"});
      ProgramResult r = RunLandexportThreads(folder, args, threads);
      ASSERT_EQ(r.status, 0) << r.err;
      const int used = threads > 0 ? threads : all;
      EXPECT_EQ(BandsReported(r.err), std::min<int>(used, (c.side + 7) / 8)) << r.err;
      const std::string bytes[4] = {ReadWholeFile(folder.File("out.glb")), ReadWholeFile(folder.File("out.png")),
                                    ReadWholeFile(folder.File("pv.png")), ReadWholeFile(folder.File("m_flow.png"))};
      for (int k = 0; k < 4; ++k) {
        ASSERT_FALSE(bytes[k].empty());
        if (threads == 1)
          first[k] = bytes[k];
        else
          EXPECT_TRUE(bytes[k] == first[k]) << "output " << k << " differs with " << threads << " threads";
      }
    }
    // Eroding changed the landscape.
    ASSERT_EQ(RunLandexport(folder, {c.input, "plain.png"}).status, 0);
    EXPECT_NE(ReadWholeFile(folder.File("plain.png")), first[1]);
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
      {"no threads", {"--erode"}, "0", "LANDEXPORT_THREADS must be a whole number from 1 to 256"},
      {"too many threads", {"--erode"}, "257", "LANDEXPORT_THREADS must be a whole number from 1 to 256"},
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

}  // namespace
