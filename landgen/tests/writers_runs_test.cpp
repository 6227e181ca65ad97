// landgen's output files end to end: the real program with a fixed LANDGEN_SEED in a
// temporary folder, its files compared byte for byte, its exit status and what it says
// about the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Runs the landgen program in a fresh temporary folder with seed 1 and compares its console text,
// error text, exit status and files with exact expectations. RunLandgen starts the program,
// MeshSteps cuts the console text down to the file steps, and OpenedBox and WrittenSteps build the
// text these steps should print. The tests go from good runs, checked against fixtures or line by
// line, to failures while opening, writing and closing, where what is left in the folder counts as
// much as the message.
const std::string FixtureFolder = [] {
  std::string here = __FILE__;
  // Keeps the source path up to its last slash, so a/b.cpp gives a/fixtures/. The fixtures are
  // read from the source tree, which has to be there when the tests run.
  return here.substr(0, here.rfind('/')) + "/fixtures/";
}();

ProgramResult RunLandgen(const TempFolder& folder, std::vector<std::string> args,
                         std::vector<std::string> env = {}) {
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = std::move(args);
  run.env = std::move(env);
  run.env.push_back("LANDGEN_SEED=1");
  // Running inside the temporary folder makes a relative or default file name land there, where
  // the test can find it.
  run.cwd = folder.path;
  return RunProgram(run);
}

// The console text from the Initializing Mesh File step on.
std::string MeshSteps(const std::string& out) {
  const std::size_t at = out.find("[ Initializing Mesh File");
  // Without this test a run that never reached the step would make substr throw; an empty string
  // fails the comparison and shows the difference instead.
  return at == std::string::npos ? std::string() : out.substr(at);
}

// Text that ends in a line end gives an empty last element: "a\r\n" becomes "a" and "". The tests
// use that to see how a file ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));  // what follows the last line end
  return lines;
}

// Every LF of the file is the end of a CR LF pair.
bool OnlyCrLfLineEnds(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  // The loop has shown that each LF follows a CR, so equal counts rule out a CR standing alone:
  // "a\rb\r\n" has two CR and one LF and is refused.
  return std::count(text.begin(), text.end(), '\r') == std::count(text.begin(), text.end(), '\n');
}

// The repainted Initializing Mesh File box of a name of at most 12 characters.
std::string OpenedBox(const std::string& name) {
  // The box is painted twice, the CR taking the cursor back to the start of the line. The name is
  // padded to 12, so FRACTAL.ASC gets one space; a longer name would make the subtraction wrap
  // around.
  return "[ Initializing Mesh File:    WAIT.        ]\r[ Initializing Mesh File:   " + name +
         std::string(12 - name.size(), ' ') + "  ]\n";
}

std::string WrittenSteps(const std::string& name) {
  return OpenedBox(name) +
         "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :     OK.         ]\n"
         "[ Writing Faces         :    WAIT.        ]\r[ Writing Faces         :     OK.         ]\n"
         "[ Closing Mesh File     :    WAIT.        ]\r[ Closing Mesh File     :     OK.         ]\n";
}

TEST(WriterRuns, SmallScenesMatchTheirFixtures) {
  struct Case {
    std::vector<std::string> args;
    const char* fixture;
  };
  const Case cases[] = {
      {{"-i1"}, "seed1_i1.asc"},
      {{"-i1", "-m0"}, "seed1_i1_m0.asc"},
      {{"-i2", "-x300", "-y100", "-s0.7"}, "seed1_i2_x300_y100_s07.asc"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::vector<std::string> args = c.args;
    // One output name for the three scenes lets them share the same expected console text.
    args.push_back("-nOUT.ASC");
    ProgramResult r = RunLandgen(folder, args);
    EXPECT_EQ(r.status, 0) << c.fixture;
    EXPECT_EQ(r.err, "") << c.fixture;
    EXPECT_EQ(MeshSteps(r.out), WrittenSteps("OUT.ASC")) << c.fixture;
    EXPECT_EQ(ReadWholeFile(folder.File("OUT.ASC")), ReadWholeFile(FixtureFolder + c.fixture))
        << c.fixture;
  }
}

TEST(WriterRuns, DefaultScene) {
  TempFolder folder;
  ProgramResult r = RunLandgen(folder, {});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(MeshSteps(r.out), WrittenSteps("FRACTAL.ASC"));
  const std::string file = ReadWholeFile(folder.File("FRACTAL.ASC"));
  EXPECT_TRUE(OnlyCrLfLineEnds(file));
  const std::vector<std::string> lines = SplitLines(file);
  // Header 4 lines, "Vertex list:", 256 vertices, "Face list:", 450 faces with materials, "".
  ASSERT_EQ(lines.size(), 4u + 1 + 256 + 1 + 900 + 1);
  EXPECT_EQ(lines[0], "Ambient light color: Red=0.3 Green=0.3 Blue=0.3");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Named object: \"Fractal Mtn\"");
  EXPECT_EQ(lines[3], "Tri-mesh, Vertices: 256     Faces: 450");
  EXPECT_EQ(lines[4], "Vertex list:");
  // The prefix stops before the Z value, so the heights themselves aren't checked in this test.
  EXPECT_EQ(lines[5].substr(0, 46), "Vertex 0:  X: 0.000000     Y: 0.000000     Z: ");
  EXPECT_EQ(lines[6].substr(0, 47), "Vertex 1:  X: 12.500000     Y: 0.000000     Z: ");
  // Vertex 16 opens the second row: X is back at 0 and Y has moved one step of 12.5. The last
  // vertex is 15 steps out, at 187.5.
  EXPECT_EQ(lines[5 + 16].substr(0, 48), "Vertex 16:  X: 0.000000     Y: 12.500000     Z: ");
  EXPECT_EQ(lines[5 + 255].substr(0, 52),
            "Vertex 255:  X: 187.500000     Y: 187.500000     Z: ");
  EXPECT_EQ(lines[261], "Face list:");
  EXPECT_EQ(lines[262], "Face 0:    A:0 B:1 C:16 AB:1 BC:1 CA:1");
  EXPECT_EQ(lines[264], "Face 1:    A:1 B:17 C:16 AB:1 BC:1 CA:1");
  EXPECT_EQ(lines[266], "Face 2:    A:1 B:2 C:17 AB:1 BC:1 CA:1");
  // The last square has its top right corner at 14 x 16 + 15 = 239, and the row below ends in 254
  // and 255.
  EXPECT_EQ(lines[262 + 898], "Face 449:    A:239 B:255 C:254 AB:1 BC:1 CA:1");
  for (std::size_t i = 263; i < 262 + 900; i += 2)
    EXPECT_EQ(lines[i].rfind("Material:\"", 0), 0u) << "line " << i;
  EXPECT_EQ(lines.back(), "");  // the file ends with the last line end
}

TEST(WriterRuns, IncludeFile) {
  TempFolder folder;
  ProgramResult r = RunLandgen(folder, {"-t1"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(MeshSteps(r.out), WrittenSteps("FRACTAL.INC"));
  const std::string file = ReadWholeFile(folder.File("FRACTAL.INC"));
  EXPECT_TRUE(OnlyCrLfLineEnds(file));
  const std::vector<std::string> lines = SplitLines(file);
  // 2048 lines of 32 values are 65536, one for each point of a 256 by 256 landscape.
  ASSERT_EQ(lines.size(), 4u + 2048 + 1);
  EXPECT_EQ(lines[0], ";;");
  EXPECT_EQ(lines[1], ";; Varnholt Landscape Mesh File");
  EXPECT_EQ(lines[2], ";;");
  EXPECT_EQ(lines[3], ".fardata\tVH_MESH");
  EXPECT_EQ(lines[4].substr(0, 12), "\tVH_DATA\tdb ");
  EXPECT_EQ(lines.back(), "\t\t");
  unsigned highest = 0, values = 0, seaValues = 0;
  for (std::size_t i = 4; i < 4 + 2048; ++i) {
    // The first data line carries the label and has a prefix of 12 characters; the others have two
    // tabs and "db ", which is 5.
    const std::string data = lines[i].substr(i == 4 ? 12 : 5);
    ASSERT_EQ(lines[i].substr(0, i == 4 ? 12 : 5), i == 4 ? "\tVH_DATA\tdb " : "\t\tdb ") << i;
    // 32 fields of at least two characters, separated by commas.
    std::size_t start = 0;
    for (int p = 0; p < 32; ++p) {
      std::size_t end = data.find(',', start);
      if (p == 31) {
        // A comma after the 32nd value would mean a longer line, so its absence is required before
        // the rest is taken as the last field.
        ASSERT_EQ(end, std::string::npos) << "line " << i;
        end = data.size();
      }
      const std::string field = data.substr(start, end - start);
      ASSERT_GE(field.size(), 2u) << "line " << i;
      const unsigned v = static_cast<unsigned>(std::stoul(field));
      // Values are padded to two characters and grow to three from 100 on: 7 is written as " 7",
      // and stoul skips the blank.
      EXPECT_EQ(field.size(), v < 10 ? 2u : v < 100 ? 2u : 3u);
      highest = std::max(highest, v);
      seaValues += v == 0;
      ++values;
      start = end + 1;
    }
  }
  EXPECT_EQ(values, 65536u);
  EXPECT_EQ(highest, 166u);
  EXPECT_GT(seaValues, 0u);
  EXPECT_EQ(file.find("Face"), std::string::npos);
}

TEST(WriterRuns, SameFileOnAnyNumberOfThreads) {
  const std::vector<std::vector<std::string>> parameterSets = {
      {"-i7", "-x123", "-y45"}, {"-i6", "-m0", "-v1.6"}, {"-t1", "-v2.5"}};
  for (const auto& args : parameterSets) {
    std::string first, firstOut;
    for (const char* threads : {"1", "2", "15"}) {
      TempFolder folder;
      std::vector<std::string> a = args;
      a.push_back("-nOUT.TXT");
      ProgramResult r = RunLandgen(folder, a, {std::string("LANDGEN_THREADS=") + threads});
      ASSERT_EQ(r.status, 0) << args[0] << " on " << threads;
      const std::string file = ReadWholeFile(folder.File("OUT.TXT"));
      // The run on one thread sets the pattern for the others.
      if (first.empty()) {
        first = file;
        firstOut = r.out;
        // Guards the comparison: an empty file would leave first empty, and the next run would
        // become the pattern instead of being compared.
        ASSERT_GT(first.size(), 1000u);
      } else {
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole files.
        EXPECT_TRUE(file == first) << args[0] << " on " << threads << " threads";
        EXPECT_EQ(r.out, firstOut);
      }
    }
  }
}

TEST(WriterRuns, FailuresAreReported) {
  const std::string notOpened =
      "[ Initializing Mesh File:    WAIT.        ]\r[ Initializing Mesh File:    ERROR!!      ]\n";
  // /dev/full can be opened, but writing to it fails for lack of space, so the first box succeeds
  // and the second reports the error. No closing box follows.
  const std::string vertexFailure =
      OpenedBox("/dev/full") +
      "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :    ERROR!       ]\n";
  // One character over the limit of 80: 77 letters and the 4 of the ending.
  const std::string longName = std::string(77, 'n') + ".ASC";  // 81 characters
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string threads;
    std::string steps;
    std::string err;
  };
  const Case cases[] = {
      {"full device, parallel", {"-n/dev/full", "-i7"}, "4", vertexFailure,
       "landgen: /dev/full: No space left on device\n"},
      {"full device, one thread", {"-n/dev/full"}, "1", vertexFailure,
       "landgen: /dev/full: No space left on device\n"},
      {"full device, include file", {"-n/dev/full", "-t1"}, "3", vertexFailure,
       "landgen: /dev/full: No space left on device\n"},
      {"folder missing", {"-n/nonexistent/x.asc"}, "2", notOpened,
       "landgen: /nonexistent/x.asc: No such file or directory\n"},
      {"name too long", {"-n" + longName}, "2", notOpened,
       "landgen: file name longer than 80 characters\n"},
      {"no name for file type 2", {"-t2"}, "2", notOpened,
       "landgen: no output file name for file type 2\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ProgramResult r = RunLandgen(folder, c.args, {"LANDGEN_THREADS=" + c.threads});
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(MeshSteps(r.out), c.steps) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // Matters for the name that is too long: it must be refused before any file is created, not
    // cut short or tried.
    EXPECT_FALSE(FileExists(folder.File(longName))) << c.what;
  }
}

TEST(WriterRuns, FailurePartWayThroughTheFaces) {
  // The file is limited to 512,000 bytes and the limit's signal ignored, so a write fails
  // with "File too large" once the vertices are out and the faces are under way. The file
  // of that name from before is left as it was.
  TempFolder folder;
  const std::string old = "an older landscape\r\n";
  WriteWholeFile(folder.File("CUT.ASC"), old);
  ProgramRun run;
  run.path = "/bin/sh";
  // An ignored signal stays ignored across exec, so the trap set in the shell still holds in
  // landgen; by default the signal would end the process before it could report anything. The
  // program path arrives as $0 and its arguments as $@.
  run.args = {"-c", "trap '' XFSZ; exec prlimit --fsize=512000 \"$0\" \"$@\"", LANDGEN_BIN,
              "-i6", "-nCUT.ASC"};
  run.env = {"LANDGEN_SEED=1", "LANDGEN_THREADS=6"};
  run.cwd = folder.path;
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(MeshSteps(r.out),
            OpenedBox("CUT.ASC") +
            "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :     OK.         ]\n"
            "[ Writing Faces         :    WAIT.        ]\r[ Writing Faces         :    ERROR!       ]\n");
  EXPECT_EQ(r.err, "landgen: CUT.ASC: File too large\n");
  EXPECT_EQ(ReadWholeFile(folder.File("CUT.ASC")), old);
  // The old file is the only one left, so whatever the broken run wrote has been removed.
  EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{"CUT.ASC"});
}

TEST(WriterRuns, FailingCloseIsReported) {
  // A preloaded close(2) that reports an I/O error for this one file: the last box says so
  // and the run does not end as a success.
  TempFolder folder;
  // The second variable names the file whose close is to fail. The third lets a build with
  // AddressSanitizer start although another library is loaded ahead of its runtime.
  ProgramResult r = RunLandgen(folder, {"-nCLOSE.ASC"},
                               {std::string("LD_PRELOAD=") + FAILING_CLOSE_LIB,
                                "OROGENA_FAILING_CLOSE=CLOSE.ASC",
                                "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(MeshSteps(r.out),
            OpenedBox("CLOSE.ASC") +
            "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :     OK.         ]\n"
            "[ Writing Faces         :    WAIT.        ]\r[ Writing Faces         :     OK.         ]\n"
            "[ Closing Mesh File     :    WAIT.        ]\r[ Closing Mesh File     :    ERROR!       ]\n");
  EXPECT_EQ(r.err, "landgen: CLOSE.ASC: Input/output error\n");
  // The bytes were all written, yet no file may appear under the name, because a failed close
  // means they can't be relied on.
  EXPECT_TRUE(FilesIn(folder.path).empty());
}

TEST(WriterRuns, OtherFileTypeLeavesAnEmptyFile) {
  TempFolder folder;
  // With a name given, type 2 runs through the usual steps and succeeds; without one it is
  // refused, as a row of FailuresAreReported shows.
  ProgramResult r = RunLandgen(folder, {"-t2", "-nEMPTY.BIN"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(MeshSteps(r.out), WrittenSteps("EMPTY.BIN"));
  EXPECT_TRUE(FileExists(folder.File("EMPTY.BIN")));
  EXPECT_EQ(ReadWholeFile(folder.File("EMPTY.BIN")), "");
}

}  // namespace
