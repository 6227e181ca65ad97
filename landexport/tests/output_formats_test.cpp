// The table of output formats and the page's downloads made from it: an extension chooses
// one format, and every file the page offers is one its command line really writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "export_test_support.h"
#include "output_formats.h"

namespace {

std::vector<std::string> SplitWords(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(OutputFormats, EachExtensionChoosesOneFormatAndHasItsHelpLine) {
  std::set<std::string> seen;
  std::set<int> formats;
  for (const OutputFormat& row : OutputFormats()) {
    EXPECT_TRUE(formats.insert(int(row.format)).second) << row.name << ": two rows of one format";
    for (const std::string& ext : SplitWords(row.extensions)) {
      EXPECT_TRUE(seen.insert(ext).second) << ext << ": chosen by two rows";
      Format chosen{};
      ASSERT_TRUE(FormatOfPath("land" + ext, chosen)) << ext;
      EXPECT_EQ(int(chosen), int(row.format)) << ext;
    }
    if (row.extensions[0] != '\0') {
      EXPECT_NE(row.help[0], '\0') << row.name << ": chosen by name, not in --help";
    }
  }
}

// Each download as the page makes it: landexport ARGS INPUT OUTPUTS (with an erosion first
// when it is a map of one) writes the file of its name.
TEST(PageDownloads, EachIsAFileItsCommandLineWrites) {
  TempFolder scene;
  ASSERT_EQ(RunLandgen(scene, {"-i5", "-nS.ASC"}).status, 0);
  std::set<std::string> names;
  for (const PageDownload& d : PageDownloads()) {
    EXPECT_TRUE(names.insert(d.name).second) << d.name << ": offered twice";
    TempFolder folder;
    std::filesystem::copy_file(scene.File("S.ASC"), folder.File("S.ASC"));
    std::vector<std::string> args;
    if (d.eroded) args = {"--erode", "--erode-steps", "2"};
    for (const std::string& a : SplitWords(d.args)) args.push_back(a);
    args.push_back("S.ASC");
    for (const std::string& o : SplitWords(d.outputs)) args.push_back(o);
    const ProgramResult r = RunLandexport(folder, args);
    EXPECT_EQ(r.status, 0) << d.name << ": " << r.err;
    EXPECT_TRUE(FileExists(folder.File(d.name))) << d.name << " is not among the files its command line writes";
  }
}

}  // namespace
