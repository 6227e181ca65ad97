// landexport on a machine short of threads or of memory: a thread that cannot start (made
// on purpose by a preloaded library) leaves the work to fewer threads, down to the calling
// one, with the same bytes; under a limit on the address space the run either completes or
// ends with the one line "landexport: INPUT: not enough memory", status 1 and no file or
// temporary left.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "export_test_support.h"

namespace {

const std::vector<std::string> Outputs = {"o.png", "o.glb", "o.obj", "o.ply", "o.stl"};

ProgramResult Export(const std::string& folder, const std::string& input, const std::vector<std::string>& env,
                     long address_space_limit, const std::vector<std::string>& options = {}) {
  ProgramRun run;
  run.path = LANDEXPORT_BIN;
  run.args = options;
  run.args.push_back(input);
  run.args.insert(run.args.end(), Outputs.begin(), Outputs.end());
  run.env = env;
  run.cwd = folder;
  run.address_space_limit = address_space_limit;
  return RunProgram(run);
}

TEST(ShortOfThreads, LandexportGoesOnWithFewerThreadsAndTheSameBytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces malloc and pthread_create, which the sanitizer's runtime holds";
#endif
  TempFolder scene;
  ASSERT_EQ(RunLandgen(scene, {"-i8", "-nS.ASC"}).status, 0);
  TempFolder reference;
  ASSERT_EQ(Export(reference.path, scene.File("S.ASC"), {}, 0).status, 0);
  for (const char* from : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string("thread starts fail from the ") + from + "th on");
    TempFolder folder;
    const ProgramResult r = Export(folder.path, scene.File("S.ASC"),
                                   {std::string("LD_PRELOAD=") + FAILING_CALLS_LIB,
                                    std::string("OROGENA_FAIL_THREADS_FROM=") + from}, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesIn(folder.path), FilesIn(reference.path));
    for (const std::string& name : FilesIn(reference.path))
      EXPECT_TRUE(ReadWholeFile(folder.File(name)) == ReadWholeFile(reference.File(name))) << name;
  }
}

// Exports a landgen -i9 scene under each address-space limit: every run either completes
// with the files of a run without a limit, or ends with the one line "landexport: INPUT: not
// enough memory", status 1 and no file or temporary left. Gives how many ended so.
int CountRefusalsUnderLimits(const std::vector<long>& limits_kib, const std::vector<std::string>& options) {
  TempFolder scene;
  EXPECT_EQ(RunLandgen(scene, {"-i9", "-nS.ASC"}).status, 0);
  const std::string line = "landexport: " + scene.File("S.ASC") + ": not enough memory\n";
  TempFolder reference;
  EXPECT_EQ(Export(reference.path, scene.File("S.ASC"), {}, 0, options).status, 0);
  int refused = 0;
  for (long kib : limits_kib) {
    SCOPED_TRACE("address space limit " + std::to_string(kib) + " KiB");
    TempFolder folder;
    const ProgramResult r = Export(folder.path, scene.File("S.ASC"), {}, kib * 1024, options);
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(FilesIn(folder.path), FilesIn(reference.path));
      continue;
    }
    ++refused;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{}) << "no output and no temporary";
  }
  return refused;
}

TEST(ShortOfMemory, LandexportEndsWithOneLineAndNoTemporary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs a large address space";
#endif
  EXPECT_GT(CountRefusalsUnderLimits({30000L, 60000L, 100000L, 200000L, 350000L, 500000L, 700000L, 900000L}, {}), 0)
      << "the smallest limit leaves too little for the run";
}

TEST(ShortOfMemory, ErodingEndsWithOneLineAndNoTemporary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs a large address space";
#endif
  // The erosion's threads take their own arrays; where the limit falls between them and the
  // rest (it moves with the thread count and the layout), a thread short of memory must stop
  // the team, not the program.
  std::vector<long> limits;
  for (long kib = 100000; kib <= 700000; kib += 15000) limits.push_back(kib);
  EXPECT_GT(CountRefusalsUnderLimits(limits, {"--erode"}), 0) << "the smallest limit leaves too little for the run";
}

}  // namespace
