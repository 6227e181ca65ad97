// Terrain synthesis through the real program: runs whose landscapes meet a computed height of
// exactly 987.0 (the value of an element not yet computed) finish like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

const std::string kFinished =
    "[ Closing Mesh File     :    WAIT.        ]\r[ Closing Mesh File     :     OK.         ]\n";

// The byte values of an include file's db lines.
std::vector<int> IncludeValues(const std::string& text) {
  std::vector<int> values;
  for (std::size_t at = 0; (at = text.find("db", at)) != std::string::npos;) {
    at += 2;
    const std::size_t end = text.find("\r\n", at);
    std::size_t p = at;
    while (p < end) {
      while (p < end && (text[p] == ' ' || text[p] == ',')) ++p;
      if (p == end) break;
      int value = 0, digits = 0;
      for (; p < end && text[p] >= '0' && text[p] <= '9'; ++p, ++digits) value = value * 10 + (text[p] - '0');
      values.push_back(digits > 0 && (p == end || text[p] == ',') ? value : -1);
      if (digits == 0) break;
    }
    at = end;
  }
  return values;
}

TEST(MarkerHeightRuns, FinishWithStatusZero) {
  struct Case {
    const char* seed;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"13", {"-i10", "-n/dev/null"}},
      {"55", {"-t1", "-v3", "-nMAP.INC"}},
      {"6482", {"-t1", "-v3", "-nMAP.INC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LANDGEN_SEED=") + c.seed + " " + c.args[0]);
    TempFolder folder;
    ProgramRun run;
    run.path = LANDGEN_BIN;
    run.args = c.args;
    run.cwd = folder.path;
    run.env = {std::string("LANDGEN_SEED=") + c.seed};
    const ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_GE(r.out.size(), kFinished.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kFinished.size()), kFinished);
    if (c.args.back() != "-nMAP.INC") continue;
    const std::vector<int> values = IncludeValues(ReadWholeFile(folder.File("MAP.INC")));
    ASSERT_EQ(values.size(), 65536u);
    int highest = 0;
    for (int v : values) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 255);
      highest = std::max(highest, v);
    }
    EXPECT_GT(highest, 100);  // a landscape, not a flat sea
  }
}

// Under address-space limits around the matrix's 4 MiB, growing with many threads ends
// exactly as growing with one: where the matrix can be had, threads, stacks and tiles that
// cannot be had only make the growth serial, never "Insufficient Memory".
TEST(GrowthUnderMemoryLimits, ManyThreadsEndAsOneDoes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs a large address space";
#else
  int refused = 0, finished = 0;
  for (long mib = 2; mib <= 40; mib += 2) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    ProgramResult results[2];
    for (int i = 0; i < 2; ++i) {
      TempFolder folder;
      ProgramRun run;
      run.path = LANDGEN_BIN;
      run.args = {"-i10", "-t2", "-nOUT.DAT"};  // grows, levels, writes nothing
      run.cwd = folder.path;
      run.env = {"LANDGEN_SEED=29356", i == 0 ? "LANDGEN_THREADS=1" : "LANDGEN_THREADS=15"};
      run.address_space_limit = mib << 20;
      results[i] = RunProgram(run);
    }
    EXPECT_EQ(results[1].status, results[0].status);
    EXPECT_EQ(results[1].out, results[0].out);
    if (results[0].status == 0) ++finished;
    if (results[0].out.find("- Insufficient Memory -") != std::string::npos) ++refused;
  }
  EXPECT_GT(refused, 0);   // the limits reach below what the matrix needs
  EXPECT_GT(finished, 0);  // and above
#endif
}

}  // namespace
