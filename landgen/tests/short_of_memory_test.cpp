// A machine short of memory or of threads, made on purpose: a preloaded library fails one
// chosen allocation, or every thread start from a chosen one on. A thread that cannot start
// leaves the work to fewer threads, with the same report and file; an allocation that
// fails ends the run in one of its boxes with status 255 and no file left, or is got over
// and the run completes as always.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

ProgramResult RunWithFailures(const TempFolder& folder, const std::vector<std::string>& failures) {
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = {"-i7", "-nOUT.ASC"};
  run.env = {"LANDGEN_SEED=1", "LANDGEN_THREADS=4", std::string("LD_PRELOAD=") + FAILING_CALLS_LIB};
  run.env.insert(run.env.end(), failures.begin(), failures.end());
  run.cwd = folder.path;
  return RunProgram(run);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Reference {
  ProgramResult run;
  std::string file;
  unsigned long allocations = 0, thread_starts = 0;
};

Reference ReferenceRun() {
  Reference r;
  TempFolder folder;
  r.run = RunWithFailures(folder, {"OROGENA_CALL_COUNTS=" + folder.File("counts")});
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  r.file = ReadWholeFile(folder.File("OUT.ASC"));
  const std::string counts = ReadWholeFile(folder.File("counts"));
  EXPECT_EQ(std::sscanf(counts.c_str(), "%lu %lu", &r.allocations, &r.thread_starts), 2) << counts;
  return r;
}

TEST(ShortOfThreads, EachThreadStartThatFailsLeavesTheWorkToFewer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces malloc and pthread_create, which the sanitizer's runtime holds";
#endif
  const Reference reference = ReferenceRun();
  ASSERT_GT(reference.thread_starts, 0u);
  for (unsigned long n = 1; n <= reference.thread_starts; ++n) {
    SCOPED_TRACE("thread starts fail from the " + std::to_string(n) + "th on");
    TempFolder folder;
    const ProgramResult r = RunWithFailures(folder, {"OROGENA_FAIL_THREADS_FROM=" + std::to_string(n)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference.run.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{"OUT.ASC"});
    EXPECT_TRUE(ReadWholeFile(folder.File("OUT.ASC")) == reference.file);
  }
}

TEST(ShortOfMemory, EachAllocationThatFailsEndsInABoxWithStatus255OrIsGotOver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces malloc and pthread_create, which the sanitizer's runtime holds";
#endif
  const Reference reference = ReferenceRun();
  ASSERT_GT(reference.allocations, 0u);
  // The ends a run short of memory may have: the box of the step it was in, or, before the
  // first box, a line on standard error.
  const std::string box_ends[] = {
      "    WAIT.        ] Error!\n          - Insufficient Memory -\n",
      ":    ERROR!!      ]\n",
      ":    ERROR!       ]\n",
  };
  unsigned long failed_runs = 0;
  for (unsigned long n = 1; n <= reference.allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    TempFolder folder;
    const ProgramResult r = RunWithFailures(folder, {"OROGENA_FAIL_ALLOCATION=" + std::to_string(n)});
    if (r.status == 0) {
      EXPECT_EQ(r.out, reference.run.out);
      EXPECT_TRUE(ReadWholeFile(folder.File("OUT.ASC")) == reference.file);
      continue;
    }
    ++failed_runs;
    ASSERT_EQ(r.status, 255) << r.out << r.err;
    bool in_a_box = false;
    for (const std::string& end : box_ends) in_a_box = in_a_box || EndsWith(r.out, end);
    EXPECT_TRUE(in_a_box || r.err == "landgen: not enough memory\n") << r.out << r.err;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{}) << "no file and no temporary";
  }
  EXPECT_GT(failed_runs, 0u);
}

}  // namespace
