// Broken inputs: each fault gives one line "landexport: FILE:LINE: what is wrong", status 1
// and no output (an older file of an output's name stays as it was).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "export_test_support.h"

namespace {

// A small scene as landgen writes it (LF line ends here; CR LF is read the same).
std::string SmallScene() {
  TempFolder folder;
  EXPECT_EQ(RunLandgen(folder, {"-i2", "-nS.ASC"}).status, 0);
  return ReadWholeFile(folder.File("S.ASC"));
}

std::string SmallInclude() {
  TempFolder folder;
  EXPECT_EQ(RunLandgen(folder, {"-t1", "-nM.INC"}).status, 0);
  return ReadWholeFile(folder.File("M.INC"));
}

// The text with the first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text up to (not including) the line that starts with `line`.
std::string CutBefore(const std::string& text, const std::string& line) {
  size_t at = text.find("\n" + line);
  EXPECT_NE(at, std::string::npos) << line;
  return text.substr(0, at + 1);
}

TEST(BrokenInput, EachFaultIsOneLineWithNoOutput) {
  const std::string scene = SmallScene();
  const std::string include = SmallInclude();
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // after "landexport: IN"
  };
  const Case cases[] = {
      {"empty file", "", ": empty file"},
      {"not a landscape", "P6\n320 200\n255\n", ":1: not a 3D Studio scene or a height-map include file: it starts with 'P6'"},
      {"cut in the face list", CutBefore(scene, "Face 10:"),
       ":42: the file ends after face 9 of the 18 in the header"},
      {"cut in the vertex list", CutBefore(scene, "Vertex 15:"),
       ":20: the file ends after vertex 14 of the 16 in the header"},
      {"counts the file cannot hold", Replaced(scene, "Vertices: 16", "Vertices: 4000000"),
       ":4: the header's 4000000 vertices and 18 faces do not fit in the rest of the file (2140 bytes): the file is cut short"},
      {"cut in a number", scene.substr(0, scene.find("Face 17:") + 17),
       ":57: face 17: 'B:' expected, found the line end"},
      {"vertex count above the list", Replaced(scene, "Vertices: 16", "Vertices: 17"),
       ":22: the vertex list ends after 16 vertices, the header says 17"},
      {"vertex count below the list", Replaced(scene, "Vertices: 16", "Vertices: 15"),
       ":21: vertex 15 beyond the 15 of the header"},
      {"face count below the list", Replaced(scene, "Faces: 18", "Faces: 17"),
       ":57: face 17 beyond the 17 of the header"},
      {"face naming a missing vertex", Replaced(scene, "A:5 B:6 C:9", "A:5 B:16 C:9"),
       ":39: face 8 names vertex 16, the mesh has 16 vertices"},
      {"field not a number", Replaced(scene, "Vertex 5:  X: 50.000000     Y: 50.000000",
                                      "Vertex 5:  X: 50.000000     Y: fifty"),
       ":11: vertex 5: Y is not a number: 'fifty'"},
      {"number out of the float range", Replaced(scene, "Vertex 5:  X: 50.000000", "Vertex 5:  X: 1e999"),
       ":11: vertex 5: X is beyond the float range: '1e999'"},
      {"vertex out of order", Replaced(scene, "Vertex 5:", "Vertex 6:"),
       ":11: vertex 6 where vertex 5 was expected"},
      {"two materials for a face", Replaced(scene, "Face 1: ", "Material:\"GREEN MATTE\"\r\nFace 1: "),
       ":25: a second material for face 0"},
      {"stray line", Replaced(scene, "Face list:", "Camera list:"), ":22: unexpected text 'Camera'"},
      {"a second object", scene + "Named object: \"Two\"\r\n", ":59: a second named object (only one mesh is read)"},
      {"include file short of a value", Replaced(include, "db  0,", "db "),
       ""},  // the include reader's own message, checked below
      {"include value above a byte", Replaced(include, "db ", "db 256,"), ":5: value 256 above 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    {
      std::ofstream f(folder.File("IN"), std::ios::binary);
      f << c.text;
    }
    std::ofstream(folder.File("old.png")) << "old";
    ProgramResult r = RunLandexport(folder, {"IN", "old.png", "out.glb", "out.stl", "out.obj"});
    EXPECT_EQ(r.status, 1);
    if (*c.message)
      EXPECT_EQ(r.err, std::string("landexport: IN") + c.message + "\n");
    else
      EXPECT_NE(r.err.find(": fewer than 65,536 values (65535)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder.path)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"IN", "old.png"}));
    EXPECT_EQ(ReadWholeFile(folder.File("old.png")), "old");
  }
}

// Runs landexport IN out.glb in the folder with LANDEXPORT_THREADS set (unset when empty).
ProgramResult RunWithThreads(const TempFolder& folder, const std::string& threads) {
  ProgramRun run;
  run.path = LANDEXPORT_BIN;
  run.args = {"IN", "out.glb"};
  run.cwd = folder.path;
  if (threads.empty())
    run.unset_env = {"LANDEXPORT_THREADS"};
  else
    run.env = {"LANDEXPORT_THREADS=" + threads};
  return RunProgram(run);
}

// Files that once crashed the reader or held all of it in every thread: one answer on
// one, two and every thread.
TEST(BrokenInput, TheSameAnswerOnAnyNumberOfThreads) {
  const std::string header = "Named object: \"x\"\nTri-mesh, Vertices: 3 Faces: 1\nVertex list:\n";
  const size_t mib = size_t{1} << 20;
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // after "landexport: IN"
  };
  const Case cases[] = {
      {"the 91-byte file",
       "Named object:\"\"\nTri-mesh,Vertices:1 Faces:1\nVertex list:\nMaterial:\"\"\nMaterial:\"GREEN MATTE\"",
       ":4: the vertex list is empty, the header says 1 vertices"},
      {"lists of 3 MiB without a line end", header + std::string(3 * mib, 'x'), ":4: a line longer than 65536 bytes"},
      {"3 MiB whose only line end is the last byte", "Named object: \"" + std::string(3 * mib, 'x') + "\"\n",
       ":1: the file ends before the Tri-mesh line"},
  };
  for (const Case& c : cases)
    for (const std::string threads : {"1", "2", ""}) {
      SCOPED_TRACE(std::string(c.name) + ", LANDEXPORT_THREADS=" + threads);
      TempFolder folder;
      WriteWholeFile(folder.File("IN"), c.text);
      ProgramResult r = RunWithThreads(folder, threads);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("landexport: IN") + c.message + "\n");
      EXPECT_FALSE(FileExists(folder.File("out.glb")));
    }
}

TEST(BrokenInput, AThreadCountOutOfRangeIsIgnoredWithAWarning) {
  TempFolder folder;
  WriteWholeFile(folder.File("IN"), "Named object: \"x\"\n");
  for (const char* threads : {"0", "257", "two", "-1", "1 "}) {
    ProgramResult r = RunWithThreads(folder, threads);
    EXPECT_EQ(r.status, 1) << threads;
    EXPECT_EQ(r.err,
              "landexport: LANDEXPORT_THREADS must be a whole number from 1 to 256; ignoring it\n"
              "landexport: IN:1: the file ends before the Tri-mesh line\n")
        << threads;
  }
}

TEST(BrokenInput, FilesThatCannotBeRead) {
  TempFolder folder;
  mkdir(folder.File("folder.asc").c_str(), 0755);
  ProgramResult r = RunLandexport(folder, {"missing.asc", "out.glb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "landexport: missing.asc: No such file or directory\n");
  r = RunLandexport(folder, {"folder.asc", "out.glb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "landexport: folder.asc: Is a directory\n");
  // The name in the message cannot send escape sequences, bare or as UTF-8 C1 controls.
  r = RunLandexport(folder, {"in\x1b]0;PWNED\a\x9b" "2J\xc2\x9b" "2J\xc3\xa9.asc", "out.glb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "landexport: in\\x1b]0;PWNED\\x07\\x9b2J\\xc2\\x9b2J\xc3\xa9.asc: No such file or directory\n");
  r = RunLandexport(folder, {"-", "out.glb"}, "Named object: \"x\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "landexport: (standard input):1: the file ends before the Tri-mesh line\n");
  EXPECT_FALSE(FileExists(folder.File("out.glb")));
}

// The STL's base is the one coordinate not read from the input: one that would lie beyond
// the float range (an infinity in the file) is refused, nothing written; one just within
// is written.
TEST(BrokenInput, AnStlBaseBeyondTheFloatRangeIsRefused) {
  const std::string scene = SmallScene();
  const std::string extreme = Replaced(Replaced(scene, "Z: 72.370965", "Z: 340282340000000000000000000000000000000"),
                                       "Z: 135.719701", "Z: -340282340000000000000000000000000000000");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    const char* message;  // after "landexport: out.stl: the base would lie at "
  };
  const Case cases[] = {
      {"heights at the ends of the float range, the base 5 % of their range", extreme, {},
       "-3.743106e+38 (the lowest point -3.40282347e+38 less the base 3.402823e+37)"},
      {"a base of 1e300 under small heights", scene, {"--base", "1e300"},
       "-1e+300 (the lowest point 54.6226234 less the base 1e+300)"},
      {"a base that just passes the float range", extreme, {"--base", "1e32"},
       "-3.402824e+38 (the lowest point -3.40282347e+38 less the base 1e+32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteWholeFile(folder.File("IN"), c.text);
    WriteWholeFile(folder.File("out.stl"), "old");
    std::vector<std::string> args = c.options;
    for (const char* a : {"IN", "out.glb", "out.stl"}) args.push_back(a);
    ProgramResult r = RunLandexport(folder, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("landexport: out.stl: the base would lie at ") + c.message +
                         ", beyond the float range of STL; a thinner --base keeps it within\n");
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string>{"IN", "out.stl"}));
    EXPECT_EQ(ReadWholeFile(folder.File("out.stl")), "old");
  }
}

TEST(BrokenInput, AnStlBaseJustWithinTheFloatRangeIsWritten) {
  REQUIRE_TOOL("admesh");
  TempFolder folder;
  WriteWholeFile(folder.File("IN"), Replaced(SmallScene(), "Z: 72.370965", "Z: -340282300000000000000000000000000000000"));
  ProgramResult r = RunLandexport(folder, {"--base", "1e31", "IN", "out.stl"});
  ASSERT_EQ(r.status, 0) << r.err;
  // admesh's own sums overflow at such heights (its volume is NaN), but it reads every
  // facet and finds the base where it was put, a finite float.
  ProgramResult check = RunShell(folder, "admesh out.stl");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("Min Z = -340282306073709652508363335590014353408.000000,"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("Number of facets                 :    52"), std::string::npos) << check.out;
}

}  // namespace
