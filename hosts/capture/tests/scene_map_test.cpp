// A landgen scene flown as a map, end to end: the real landgen writes it, the real
// landexport makes its 16-bit PNG, and the recorder's frames with --map of the scene are
// byte for byte those with --map of that PNG; the viewer's map of the scene is the map of
// the PNG, and the mirror image, north to south, of the include file landgen grows from the
// same matrix, within the one step that rounding twice can add.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "map_image.h"
#include "run_program.h"

namespace {

using Map = std::vector<uint8_t>;

ProgramResult RunSeeded(const char* program, const TempFolder& dir, const std::vector<std::string>& args) {
  ProgramRun run;
  run.path = program;
  run.args = args;
  run.cwd = dir.path;
  run.env = {"LANDGEN_SEED=29"};
  return RunProgram(run);
}

Map ReadMap(const std::string& path) {
  Map map(MapIncludeValues);
  MapIncludeFault fault;
  EXPECT_TRUE(ReadMapFile(path, map.data(), fault)) << DescribeMapFault(path, fault);
  return map;
}

// The frames of a flight over map (palette indexes), every file by name.
std::vector<std::pair<std::string, std::string>> Flight(const TempFolder& dir, const std::string& map,
                                                        const std::string& out) {
  const char* const keys = "2:none 10:left 25:up 6:up+space 10:right+up";
  ProgramResult r = RunSeeded(LANDVIEW_CAPTURE_BIN, dir, {"--keys", keys, "--out", out, "--raw", "--map", map});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : FilesIn(dir.File(out)))
    files.emplace_back(name, ReadWholeFile(dir.File(out + "/" + name)));
  return files;
}

TEST(SceneFlight, FliesAsThePngLandexportMakesOfIt) {
  struct Case {
    const char* name;
    std::vector<std::string> landgen;  // the grid: 16 points a side (bilinear), 512 (averaged)
  };
  const Case cases[] = {
      {"landgen's default scene", {}},
      {"nine splits", {"-i9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    ASSERT_EQ(RunSeeded(LANDGEN_BIN, dir, c.landgen).status, 0);
    ProgramResult exported = RunSeeded(LANDEXPORT_BIN, dir, {"FRACTAL.ASC", "x.png"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(ReadMap(dir.File("FRACTAL.ASC")) == ReadMap(dir.File("x.png")));
    const auto from_scene = Flight(dir, "FRACTAL.ASC", "asc");
    ASSERT_EQ(from_scene.size(), 54u);  // 53 passes and the palette
    EXPECT_TRUE(from_scene == Flight(dir, "x.png", "png"));
  }
}

// landgen -t1 and its -t0 twin grow the same matrix; the include file's row 0 is the
// matrix's row 0, which the scene has at Y = 0, its south. So the scene's map is the include
// file's mirrored north to south; its heights went through 16 bits and the resampling's
// rounding, against floor(z - zmin) in the include file, so a cell may be one higher.
TEST(SceneFlight, TheIncludeFilesTwinIsItsMirrorImageWithinOne) {
  TempFolder dir;
  ASSERT_EQ(RunSeeded(LANDGEN_BIN, dir, {"-t1", "-nTWIN.INC"}).status, 0);
  ASSERT_EQ(RunSeeded(LANDGEN_BIN, dir, {"-t0", "-i8", "-x256", "-y256", "-z256", "-w0.35", "-m0", "-nTWIN.ASC"}).status, 0);
  const Map include = ReadMap(dir.File("TWIN.INC")), scene = ReadMap(dir.File("TWIN.ASC"));
  size_t one_higher = 0, other = 0, unmirrored_equal = 0;
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t x = 0; x < 256; ++x) {
      const int d = int(scene[r * 256 + x]) - int(include[(255 - r) * 256 + x]);
      one_higher += d == 1;
      other += d != 0 && d != 1;
      unmirrored_equal += scene[r * 256 + x] == include[r * 256 + x];
    }
  EXPECT_EQ(other, 0u);
  std::printf("one higher than the mirrored include file: %zu of 65,536 cells (%.1f %%); equal unmirrored: %zu\n",
              one_higher, one_higher * 100.0 / 65536, unmirrored_equal);
}

}  // namespace
