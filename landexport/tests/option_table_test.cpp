// The table of options: the defaults the page shows are those --help gives, and one reading
// of arguments serves the command line and the page's erosion alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "option_table.h"

namespace {

// A row's help in one line, as the page's field shows it.
std::string OneLine(const char* help) {
  std::string line = help;
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

TEST(OptionTable, EachDefaultIsTheOneItsHelpGives) {
  for (const OptionRow& row : OptionRows()) {
    const std::string help = OneLine(row.help);
    const size_t at = help.find("(default");
    if (row.fallback[0] == '\0') {
      EXPECT_EQ(at, std::string::npos) << row.name << ": its help gives a default the table has not";
      continue;
    }
    const std::string words = help.substr(help.find(' ', at) + 1);
    EXPECT_EQ(words.substr(0, words.find(')')), row.fallback) << row.name;
  }
}

TEST(OptionTable, ArgumentsAreReadAsTheirScopeTakesThem) {
  struct Case {
    const char* what;
    OptionScope scope;
    std::vector<std::string> args;
    const char* refusal;  // "" when read
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a value after =, and names", OptionScope::Erosion, {"--erode-steps=5", "in", "out"}, "", {"in", "out"}},
      {"a value that is missing", OptionScope::Erosion, {"in", "--erode-steps"}, "--erode-steps needs a value", {"in"}},
      {"the export's option in the erosion", OptionScope::Erosion, {"--size", "9"}, "unknown option '--size'", {}},
      {"a flag with a value", OptionScope::Export, {"--pad=1"}, "unknown option '--pad=1'", {}},
      {"a single dash", OptionScope::Export, {"-x"}, "unknown option '-x'", {}},
      {"-- ends the options", OptionScope::Export, {"--", "--pad", "-"}, "", {"--pad", "-"}},
      {"a value out of range", OptionScope::Erosion, {"--erode-steps", "0"},
       "--erode-steps needs a whole number from 1 to 1000000, not '0'", {}},
      {"no options at all", OptionScope::None, {"--erode"}, "unknown option '--erode'", {}},
  };
  for (const Case& c : cases) {
    ExportOptions o;
    const ArgumentsRead read = ReadArguments(c.args, c.scope, o);
    EXPECT_EQ(read.refusal, c.refusal) << c.what;
    EXPECT_EQ(read.names, c.names) << c.what;
  }
}

TEST(OptionTable, AnOptionWithoutEffectIsRefusedByItsGroup) {
  struct Case {
    std::vector<std::string> args;
    const char* why;  // "" when every option has an effect
  };
  const Case cases[] = {
      {{"--erode-steps", "4"}, "--erode-steps needs --erode"},
      {{"--erode", "--erode-rain", "1"}, "--erode-rain tunes the pipe model: it needs --erode-model pipes or both"},
      {{"--erode", "--erode-model", "pipes", "--erode-years", "9"},
       "--erode-years tunes the rivers: it needs --erode-model rivers or both"},
      {{"--erode", "--river-area", "5"}, "--river-area needs --rivers"},
      {{"--normals-16"}, "--normals-directx and --normals-16 need --normals"},
      {{"--verbose"}, "--verbose needs --erode"},
      {{"--erode", "--erode-model", "both", "--erode-rain", "1", "--erode-years", "9"}, ""},
  };
  for (const Case& c : cases) {
    ExportOptions o;
    ASSERT_EQ(ReadArguments(c.args, OptionScope::Export, o).refusal, "") << c.why;
    std::string why;
    EXPECT_EQ(CheckOptionEffects(o, why), c.why[0] == '\0') << c.why;
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
