// CommitNewFile: a file never replaced, also when one appears under the name between the
// write and the commit; the temporary kept for another name, or removed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "replace_file.h"
#include "run_program.h"

namespace {

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

void WriteText(const std::string& path, const char* text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(text, f);
  std::fclose(f);
}

TEST(CommitNewFile, TakesAFreeNameOnly) {
  TempFolder dir;
  ReplacementFile out;
  ASSERT_TRUE(BeginReplacement(dir.File("a"), out));
  std::fputs("new", out.stream);
  WriteText(dir.File("a"), "there first");  // appears after the temporary was made
  errno = 0;
  EXPECT_FALSE(CommitNewFile(out));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadWholeFile(dir.File("a")), "there first");
  EXPECT_EQ(FilesIn(dir.path).size(), 2u);  // a and the kept temporary

  out.target = dir.File("b");
  ASSERT_TRUE(CommitNewFile(out));
  EXPECT_EQ(ReadWholeFile(dir.File("b")), "new");
  EXPECT_EQ(FilesIn(dir.path), (std::set<std::string>{"a", "b"}));
}

TEST(CommitNewFile, AbandonedAfterATakenNameLeavesNothing) {
  TempFolder dir;
  WriteText(dir.File("a"), "old");
  ReplacementFile out;
  ASSERT_TRUE(BeginReplacement(dir.File("a"), out));
  std::fputs("new", out.stream);
  EXPECT_FALSE(CommitNewFile(out));
  AbandonReplacement(out);
  EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{"a"});
  EXPECT_EQ(ReadWholeFile(dir.File("a")), "old");
}

TEST(CommitNewFile, OtherFailuresRemoveTheTemporary) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("sub"));
  ReplacementFile out;
  ASSERT_TRUE(BeginReplacement(dir.File("sub/x"), out));
  std::filesystem::remove_all(dir.File("sub"));  // the folder and the temporary in it go
  EXPECT_FALSE(CommitNewFile(out));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(out.temp.empty());
}

}  // namespace
