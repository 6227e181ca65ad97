// landview-capture end to end: the frames it writes for a short flight, compared with the
// viewer's own drawing of the states the flight passes through; its PNG and raw outputs;
// and its refusals of bad arguments.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "landview.h"
#include "pc_guest.h"
#include "pc_host.h"
#include "renderer.h"
#include "run_program.h"

namespace {

using Frame = std::vector<uint8_t>;

// The frame the viewer draws for one Observer state, on a PC of its own.
Frame Drawn(int16_t x, int16_t y, int16_t water, int16_t heading) {
  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  ResetLandviewState();
  BuildPolarTable(PolarTable, 35, 35);
  CallBiosSetVideoMode(*pc, 0x13);
  SetModeX(*pc);
  CopyBackgroundPage(*pc);
  DrawTerrain(*pc, x, y, water, heading);
  FlipPages(*pc);
  Frame f(64000);
  PcReadShownFrame(*pc, f.data());
  return f;
}

Frame ReadRaw(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  return Frame(bytes.begin(), bytes.end());
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string FrameName(int k, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.%s", k, ext);
  return name;
}

ProgramResult Capture(const std::vector<std::string>& args) {
  ProgramRun run;
  run.path = LANDVIEW_CAPTURE_BIN;
  run.args = args;
  return RunProgram(run);
}

// Passes: 1 nothing, 2 to 4 Space (the water rises to 6), 5 to 8 Down (backward: speed -1
// does not move, -2 moves one row south). Frame k shows the state left by pass k - 2.
const char* const Flight = "1:none 3:space 4:down";

TEST(LandviewCapture, RawFramesShowEachPassOneFrameLate) {
  TempFolder dir;
  ProgramResult r = Capture({"--keys", Flight, "--out", dir.path, "--raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<std::string> expected_names;
  for (int k = 1; k <= 8; ++k) expected_names.push_back(FrameName(k, "raw"));
  expected_names.push_back("palette.raw");
  EXPECT_EQ(FilesIn(dir.path), expected_names);  // exactly one frame per pass

  std::vector<Frame> f{{}};
  for (int k = 1; k <= 8; ++k) f.push_back(ReadRaw(dir.File(FrameName(k, "raw"))));
  EXPECT_EQ(f[1], Frame(64000, 0));  // the blank page
  const Frame start = Drawn(0, 0, 0, 0);
  EXPECT_GT(std::count_if(start.begin(), start.end(), [](uint8_t v) { return v; }), 1000);
  EXPECT_EQ(f[2], start);
  EXPECT_EQ(f[3], start);            // pass 1 held nothing
  EXPECT_EQ(f[4], Drawn(0, 0, 2, 0));  // the water rises
  EXPECT_EQ(f[5], Drawn(0, 0, 4, 0));
  EXPECT_EQ(f[6], Drawn(0, 0, 6, 0));
  EXPECT_EQ(f[7], f[6]);             // speed -1 moves nothing
  EXPECT_EQ(f[8], Drawn(0, 1, 6, 0));  // one row south
  EXPECT_NE(f[4], f[3]);
  EXPECT_NE(f[8], f[7]);

  // The DAC's palette as 6-bit components: background, water, first green, white.
  std::string palette = ReadWholeFile(dir.File("palette.raw"));
  ASSERT_EQ(palette.size(), 768u);
  EXPECT_EQ(palette.substr(0, 9), std::string("\0\0\0\3\0\x2E\0\x3F\0", 9));
  EXPECT_EQ(palette.substr(96 * 3, 3), "\x3F\x3F\x3F");
  EXPECT_EQ(palette.substr(255 * 3, 3), std::string(3, '\0'));
}

TEST(LandviewCapture, PngFramesAreTheRawFramesThroughThePalette) {
  TempFolder raw, png;
  ASSERT_EQ(Capture({"--keys", Flight, "--out", raw.path, "--raw"}).status, 0);
  ProgramResult r = Capture({"--out", png.path, "--keys", Flight});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected_names;
  for (int k = 1; k <= 8; ++k) expected_names.push_back(FrameName(k, "png"));
  EXPECT_EQ(FilesIn(png.path), expected_names);

  std::string palette = ReadWholeFile(raw.File("palette.raw"));
  for (int k : {1, 2, 8}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.File(FrameName(k, "png")).c_str()));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    Frame indexes = ReadRaw(raw.File(FrameName(k, "raw")));
    for (int i = 0; i < 64000; ++i)
      for (int c = 0; c < 3; ++c) {
        uint8_t v = uint8_t(palette[indexes[i] * 3 + c]);
        ASSERT_EQ(rgb[i * 3 + c], uint8_t(v * 4 + v / 16)) << "frame " << k << " pixel " << i;
      }
  }
}

TEST(LandviewCapture, EscInTheScriptEndsTheFlightThere) {
  TempFolder dir;
  ProgramResult r = Capture({"--keys", "2:up 1:esc 5:none", "--out", dir.path, "--raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.path).size(), 4u);  // frames 1 to 3 and the palette
}

TEST(LandviewCapture, RefusesBadArgumentsAndWritesNothing) {
  TempFolder dir;
  std::string file = dir.File("a-file");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fclose(f);
  const std::string out = dir.File("out");
  const std::vector<std::vector<std::string>> cases = {
      {"--keys", "3:up+jump", "--out", out},
      {"--keys", "0:up", "--out", out},
      {"--keys", "x:up", "--out", out},
      {"--keys", "-1:up", "--out", out},
      {"--keys", "3up", "--out", out},
      {"--keys", "3:", "--out", out},
      {"--keys", "3:up+", "--out", out},
      {"--keys", "", "--out", out},
      {"--keys", "5000:up 5000:down", "--out", out},
      {"--keys", "3:up"},
      {"--out", out},
      {"--keys", "3:up", "--out", out, "--png"},
  };
  for (const auto& args : cases) {
    ProgramResult r = Capture(args);
    std::string shown;
    for (const auto& a : args) shown += " '" + a + "'";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_EQ(r.err.rfind("landview-capture: ", 0), 0u) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_FALSE(FileExists(out)) << shown;
  }
  EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"a-file"});
}

// A place the frames or the GIF cannot go is a file error: one line naming it, status 1,
// no usage text, nothing written.
TEST(LandviewCapture, OutputsThatCannotBeWrittenAreFileErrors) {
  TempFolder dir;
  std::string file = dir.File("a-file");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fclose(f);
  struct Case {
    const char* what;
    std::vector<std::string> output;
    std::string message;
  };
  const Case cases[] = {
      {"GIF in a missing folder", {"--gif", "/nonexistent/x.gif"},
       "/nonexistent/x.gif: cannot create: No such file or directory"},
      {"GIF under a file", {"--gif", file + "/x.gif"}, file + "/x.gif: cannot create: Not a directory"},
      {"frames into a file", {"--out", file}, file + ": not a folder"},
      {"frames under a file", {"--out", file + "/sub"}, file + "/sub: cannot create the folder: Not a directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--keys", "3:up"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    ProgramResult r = Capture(args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "landview-capture: " + c.message + "\n") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
  EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"a-file"});
}

}  // namespace
