// landview short of memory, where no display is needed: the map is read before the window
// opens. An allocation that fails, each in turn (the preloaded failure injector), and a
// limit on the address space with a map file too big for it, end with one line, status 1:
// "landview: MAP: not enough memory" (no MAP before the arguments are read), or, where
// SDL itself took the failure while looking for a display, the no-display line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

const std::string NoDisplayLine =
    "landview: no display to open a window on (x11,KMSDRM not available); landview-capture records a flight "
    "without one\n";

ProgramResult RunWithoutDisplay(const TempFolder& folder, const std::string& map, const std::vector<std::string>& env,
                                long address_space_limit = 0) {
  ProgramRun run;
  run.path = LANDVIEW_BIN;
  run.args = {map};
  run.env = env;
  run.env.push_back("SDL_VIDEODRIVER=x11,KMSDRM");
  run.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  run.cwd = folder.path;
  run.address_space_limit = address_space_limit;
  run.timeout_seconds = 30;
  return RunProgram(run);
}

TEST(ShortOfMemory, EachAllocationThatFailsEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces malloc, which the sanitizer's runtime holds";
#endif
  TempFolder folder;
  ProgramRun landgen;
  landgen.path = LANDGEN_BIN;
  landgen.args = {"-t1", "-nM.INC"};
  landgen.env = {"LANDGEN_SEED=5"};
  landgen.cwd = folder.path;
  ASSERT_EQ(RunProgram(landgen).status, 0);
  const std::string map = folder.File("M.INC");
  const std::string preload = std::string("LD_PRELOAD=") + FAILING_CALLS_LIB;
  const ProgramResult reference = RunWithoutDisplay(folder, map, {preload, "OROGENA_CALL_COUNTS=" + folder.File("counts")});
  ASSERT_EQ(reference.status, 1);
  ASSERT_EQ(reference.err, NoDisplayLine);
  unsigned long allocations = 0;
  ASSERT_EQ(std::sscanf(ReadWholeFile(folder.File("counts")).c_str(), "%lu", &allocations), 1);
  // The include reader allocates per line: every allocation up to the reader's first
  // lines, then every 97th, then all of SDL's at the end.
  unsigned long memory_lines = 0;
  for (unsigned long n = 1; n <= allocations; n += n < 200 || n + 300 > allocations ? 1 : 97) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const ProgramResult r = RunWithoutDisplay(folder, map, {preload, "OROGENA_FAIL_ALLOCATION=" + std::to_string(n)});
    EXPECT_EQ(r.status, 1);
    const bool memory_line = r.err == "landview: " + map + ": not enough memory\n" || r.err == "landview: not enough memory\n";
    EXPECT_TRUE(memory_line || r.err == NoDisplayLine) << r.err;
    memory_lines += memory_line;
  }
  EXPECT_GT(memory_lines, 0u);
}

TEST(ShortOfMemory, AMapFileTooBigForTheAddressSpaceEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs a large address space";
#endif
  TempFolder folder;
  // Just under the include reader's 64 MiB: comment lines, all held before they are parsed.
  const std::string line(1023, ';');
  std::string text;
  for (int i = 0; i < 60 * 1024; ++i) text += line + "\n";
  WriteWholeFile(folder.File("big.inc"), text);
  const ProgramResult r = RunWithoutDisplay(folder, folder.File("big.inc"), {}, 60L << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "landview: " + folder.File("big.inc") + ": not enough memory\n");
  const ProgramResult unlimited = RunWithoutDisplay(folder, folder.File("big.inc"), {});
  EXPECT_EQ(unlimited.err, "landview: " + folder.File("big.inc") + ":61440: no '.fardata VH_MESH' segment\n")
      << "with the memory it needs, the map is read to its fault";
}

}  // namespace
