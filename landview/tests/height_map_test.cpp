// The map build step: build_height_map on include files good and broken, and the Height map
// built from the shipped landview/FRACTAL.INC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "height_map.h"
#include "run_program.h"

namespace {

// An include file as landgen -t1 writes it, with CR LF or LF line ends.
std::string IncludeText(const std::vector<int>& values, bool crlf = true) {
  std::string text = ";;\n;; Varnholt Landscape Mesh File\n;;\n.fardata\tVH_MESH\n\tVH_DATA\t";
  for (size_t first = 0; first < values.size(); first += 32) {
    text += "db ";
    for (size_t i = first; i < std::min(values.size(), first + 32); ++i) {
      char field[8];
      // One-digit values get a leading blank, so the program also has to accept padding after db
      // and after a comma.
      std::snprintf(field, sizeof field, "%2d", values[i]);
      text += field;
      text += i + 1 < std::min(values.size(), first + 32) ? "," : "\n\t\t";
    }
  }
  if (!crlf) return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Because 37 is odd, each run of 256 values holds every byte value once. The i / 256 term starts
// each map row one higher than the row before (row 0 with 0, row 1 with 1), so a lost, doubled or
// swapped row changes the sequence.
std::vector<int> SampleValues(size_t n = HeightMapSize) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int((i * 37 + i / 256) % 256);
  return v;
}

// Reading starts at the first brace, so digits ahead of it, such as an array size, are not taken
// for values. Text without a brace gives an empty vector, as the search then returns npos and the
// loop does not run.
std::vector<int> NumbersOfGeneratedSource(const std::string& text) {
  std::vector<int> values;
  for (size_t i = text.find('{'); i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    values.push_back(std::stoi(text.substr(i, end - i)));
    i = end;
  }
  return values;
}

// Binary mode keeps the line ends exactly as the caller made them. The file is closed before the
// program runs, so that all of its bytes have been written out by then.
ProgramResult BuildMap(const TempFolder& dir, const std::string& include_text) {
  std::FILE* f = std::fopen(dir.File("MAP.INC").c_str(), "wb");
  std::fwrite(include_text.data(), 1, include_text.size(), f);
  std::fclose(f);
  ProgramRun run;
  run.path = BUILD_HEIGHT_MAP_BIN;
  run.args = {dir.File("MAP.INC"), dir.File("map.cpp")};
  return RunProgram(run);
}

TEST(BuildHeightMap, AcceptsTheIncludeFileWithEitherLineEnd) {
  for (bool crlf : {true, false}) {
    TempFolder dir;
    ProgramResult r = BuildMap(dir, IncludeText(SampleValues(), crlf));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(NumbersOfGeneratedSource(ReadWholeFile(dir.File("map.cpp"))), SampleValues())
        << (crlf ? "CR LF" : "LF");
  }
}

TEST(BuildHeightMap, RefusesBrokenFilesNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "FILE:"
  };
  std::vector<int> high = SampleValues();
  high[32 * 100 + 5] = 256;  // data line 100 is file line 105
  // The offsets 4000 and 20000 put the damage well inside the data rows. The expected line number
  // is one more than the count of line feeds before the damaged spot, so it follows the layout of
  // IncludeText.
  std::string stray = IncludeText(SampleValues());
  stray.replace(stray.find("db ", 4000), 3, "dw ");
  std::string trailing = IncludeText(SampleValues());
  // The insertion goes ahead of the CR, which puts the x behind the last value of a row and on
  // that same line.
  trailing.insert(trailing.find("\r\n", 20000), " x");
  std::string no_label = IncludeText(SampleValues());
  no_label.replace(no_label.find("VH_DATA"), 7, "VH_DATB");
  const Case cases[] = {
      {"value above 255", IncludeText(high), "105: value 256 above 255"},
      {"stray directive", stray, std::to_string(std::count(stray.begin(), stray.begin() + long(stray.find("dw ")), '\n') + 1) + ": stray token 'dw'"},
      {"stray token after the values", trailing,
       std::to_string(std::count(trailing.begin(), trailing.begin() + long(trailing.find(" x")), '\n') + 1) + ": stray token 'x'"},
      {"one value short", IncludeText(SampleValues(HeightMapSize - 1)),
       "2053: fewer than 65,536 values (65535)"},
      {"one value more", IncludeText(SampleValues(HeightMapSize + 1)),
       "2053: more than 65,536 values"},
      {"wrong label", no_label, "5: stray token 'VH_DATB' before the label VH_DATA"},
      {"empty file", "", "1: no '.fardata VH_MESH' segment"},
      {"ends after the segment line", ";;\r\n.fardata VH_MESH\r\n", "2: no VH_DATA label"},
      {"only line ends", "\n\n\n", "3: no '.fardata VH_MESH' segment"},
  };
  for (const Case& c : cases) {
    // Each case has its own folder, so the count of entries below sees only what this run left.
    TempFolder dir;
    ProgramResult r = BuildMap(dir, c.text);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, dir.File("MAP.INC") + ":" + c.message + "\n") << c.what;
    EXPECT_FALSE(FileExists(dir.File("map.cpp"))) << c.what;
    int entries = 0;  // nothing but the include file: no temporary left behind
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.exists();
    EXPECT_EQ(entries, 1) << c.what;
  }
}

TEST(ShippedHeightMap, IsTheIncludeFileAndHoldsEveryHeightTo166) {
  std::string text = ReadWholeFile(SHIPPED_MAP_FILE);
  std::vector<int> values;
  // A row's values run from behind "db " up to the CR, so this loop relies on CR LF line ends in
  // the shipped file.
  for (size_t at = text.find("db "); at != std::string::npos; at = text.find("db ", at + 1)) {
    size_t end = text.find('\r', at);
    std::string line = text.substr(at + 3, end - at - 3);
    for (size_t i = 0; i < line.size();) {
      size_t comma = line.find(',', i);
      // The last value of a row has no comma behind it. The length is then so large that substr
      // stops at the end of the row, and the next step sets i to the row's size to end the loop.
      // stoi skips the padding blank.
      values.push_back(std::stoi(line.substr(i, comma - i)));
      i = comma == std::string::npos ? line.size() : comma + 1;
    }
  }
  // The size has to be asserted first, as the next loop indexes values up to HeightMapSize - 1.
  ASSERT_EQ(values.size(), size_t(HeightMapSize));
  for (int i = 0; i < HeightMapSize; ++i) ASSERT_EQ(HeightMap[i], values[i]) << i;

  std::vector<int> count(256, 0);
  for (int i = 0; i < HeightMapSize; ++i) ++count[HeightMap[i]];
  for (int h = 0; h <= 166; ++h) EXPECT_GT(count[h], 0) << "height " << h;
  for (int h = 167; h < 256; ++h) EXPECT_EQ(count[h], 0) << "height " << h;
  // The bounds let between 8520 and 11141 of the 65,536 cells have height 0.
  double sea = double(count[0]) / HeightMapSize;
  EXPECT_GT(sea, 0.13);
  EXPECT_LT(sea, 0.17);
}

}  // namespace
