// landview-capture with maps given at run time and with --gif: the frames of --map MAP equal
// those of the same recorder built with MAP (an include file, or that map as a PNG); broken
// maps are refused before anything is written; the GIF's frames, read back with giflib and
// composited by the GIF rules, are the recorder's frames of the kept passes; --help and
// --version.
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "map_include.h"
#include "run_program.h"

namespace {

// Turns, flies, raises the water: 60 passes over much of the map's north-west.
const char* const Flight = "2:none 10:left 20:up 6:up+space 12:right+up 10:none";

// The program is a parameter because one test runs two builds of the recorder, one with the
// seed-42 map built in and the ordinary one.
ProgramResult Capture(const char* program, const std::vector<std::string>& args) {
  ProgramRun run;
  run.path = program;
  run.args = args;
  return RunProgram(run);
}

// A folder that does not exist counts as empty, where directory_iterator would throw. The names
// are sorted because the order of iteration is unspecified and callers compare whole lists.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file the recorder wrote into dir, by name.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  // FilesIn gives the names in sorted order, so two folders compare equal exactly when they hold
  // the same names with the same bytes.
  for (const std::string& name : FilesIn(dir)) files.emplace_back(name, ReadWholeFile(dir + "/" + name));
  return files;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The seed-42 map as a 256 x 256 gray PNG: 8 bits, or 16 bits with each byte * 257.
void WriteMapPng(const std::string& path, int bit_depth) {
  std::vector<uint8_t> map(MapIncludeValues);
  MapIncludeFault fault;
  // ASSERT_TRUE returns from this helper alone, which must therefore return void; the calling test
  // goes on.
  ASSERT_TRUE(ReadMapInclude(SEED42_MAP, map.data(), fault)) << fault.text;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 256;
  image.height = 256;
  image.format = bit_depth == 16 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
  std::vector<uint16_t> wide(map.begin(), map.end());
  // Times 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255 becomes 65535, so the
  // full 8-bit range maps onto the full 16-bit range.
  for (uint16_t& v : wide) v = uint16_t(v * 257);
  const void* pixels = bit_depth == 16 ? static_cast<const void*>(wide.data()) : map.data();
  // The first 0 keeps libpng from reducing linear 16-bit input to 8 bits, and the second says that
  // rows follow each other without padding.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr)) << image.message;
}

TEST(CaptureMap, FramesEqualThoseOfTheRecorderBuiltWithTheMap) {
  TempFolder dir;
  ProgramResult built = Capture(SEED42_CAPTURE_BIN, {"--keys", Flight, "--out", dir.File("built"), "--raw"});
  ASSERT_EQ(built.status, 0) << built.err;
  const auto expected = Contents(dir.File("built"));
  // One frame for each of the 60 passes, and palette.raw.
  ASSERT_EQ(expected.size(), 61u);

  WriteMapPng(dir.File("map8.png"), 8);
  WriteMapPng(dir.File("map16.png"), 16);
  for (const char* map : {SEED42_MAP, "map8.png", "map16.png"}) {
    // SEED42_MAP is used as it stands when it is an absolute path; the two PNGs are looked up in
    // the temporary folder.
    std::string path = map[0] == '/' ? map : dir.File(map);
    std::string out = dir.File(std::string("given-") + std::filesystem::path(map).filename().string());
    ProgramResult r = Capture(LANDVIEW_CAPTURE_BIN, {"--keys", Flight, "--out", out, "--raw", "--map", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // EXPECT_TRUE over == rather than EXPECT_EQ, so that a mismatch prints the map's name and not
    // megabytes of frame bytes.
    EXPECT_TRUE(Contents(out) == expected) << map;
  }
  // Without --map the recorder flies its own map, which is another one.
  ProgramResult own = Capture(LANDVIEW_CAPTURE_BIN, {"--keys", Flight, "--out", dir.File("own"), "--raw"});
  ASSERT_EQ(own.status, 0) << own.err;
  // If both maps gave the same frames, the equalities above would hold even with --map ignored.
  EXPECT_FALSE(Contents(dir.File("own")) == expected);
}

TEST(CaptureMap, BrokenMapsAreRefusedBeforeAnythingIsWritten) {
  TempFolder dir;
  WriteMapPng(dir.File("good.png"), 8);
  std::string png = ReadWholeFile(dir.File("good.png"));
  // The first half still has the PNG signature, so the file is recognised as a PNG and is refused
  // for being cut, unlike words.png.
  WriteFile(dir.File("cut.png"), png.substr(0, png.size() / 2));
  png_image colour{};
  colour.version = PNG_IMAGE_VERSION;
  colour.width = colour.height = 4;
  colour.format = PNG_FORMAT_RGB;
  // Every pixel is (90, 90, 90), a gray, so it is the RGB format and not the pixel values that
  // gets this file refused.
  std::vector<uint8_t> pixels(4 * 4 * 3, 90);
  ASSERT_TRUE(png_image_write_to_file(&colour, dir.File("colour.png").c_str(), 0, pixels.data(), 0, nullptr));
  WriteFile(dir.File("words.png"), "hello\n");
  std::string include = ReadWholeFile(SEED42_MAP);
  size_t line_3 = include.find('\n', include.find('\n') + 1) + 1;
  WriteFile(dir.File("bad.inc"), include.substr(0, line_3) + "db 7\r\n" + include.substr(line_3));
  WriteFile(dir.File("FRACTAL.ASC"), "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\nNamed object: \"M\"\r\n"
                                     "Tri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\n"
                                     "Vertex 0:  X: 0     Y: 0     Z: 0\r\nVertex 1:  X: 1     Y: 0\r\n"
                                     "Vertex 2:  X: 0     Y: 1     Z: 2\r\nVertex 3:  X: 1     Y: 1     Z: 3\r\n"
                                     "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
                                     "Face 1:    A:1 B:3 C:2 AB:1 BC:1 CA:1\r\n");
  WriteFile(dir.File("notes.txt"), "Flown on Tuesday\n");

  // The message is what follows the map's path in the error line, so it begins with the colon.
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"cut.png", ": truncated PNG image"},
      {"colour.png", ": colour image: a height map must be grayscale"},
      {"words.png", ": not a PNG image"},
      {"bad.inc", ":3: stray token 'db' before '.fardata VH_MESH'"},
      {"missing.inc", ": cannot read: No such file or directory"},
      {"FRACTAL.ASC", ":7: vertex 1: 'Z:' expected, found the line end"},
      {"notes.txt",
       ": not a map the viewer takes: a height-map include file, a PNG height map or a landgen .ASC scene"},
  };
  for (const Case& c : cases) {
    std::string map = dir.File(c.file);
    for (const char* output : {"--out", "--gif"}) {
      // The third character tells the options apart: --gif writes to out.gif, --out to the folder
      // out.
      std::string out = dir.File(std::string("out") + (output[2] == 'g' ? ".gif" : ""));
      ProgramResult r = Capture(LANDVIEW_CAPTURE_BIN, {"--keys", "3:up", output, out, "--map", map});
      EXPECT_EQ(r.status, 1) << c.file;
      EXPECT_EQ(r.err, "landview-capture: " + map + c.message + "\n");
      EXPECT_EQ(r.out, "") << c.file;
      EXPECT_FALSE(std::filesystem::exists(out)) << c.file << " " << output;
    }
  }
  // Seven files were written above: good.png, which no case uses, and six broken maps. missing.inc
  // is never created.
  EXPECT_EQ(FilesIn(dir.path).size(), 7u);  // nothing but the maps
}

// The GIF read back with giflib, each image composited onto the canvas by the GIF rules.
std::vector<std::vector<uint8_t>> CompositedGif(const std::string& path, std::vector<int>& delays) {
  std::vector<std::vector<uint8_t>> frames;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  // EXPECT and not ASSERT, since this function returns a value. A file that does not open gives no
  // frames, and the caller's size check then fails.
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (!gif) return frames;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  // One 320 x 200 RGB canvas, black at first, lasts through all images, so an image may cover just
  // the part that changed.
  std::vector<uint8_t> canvas(64000 * 3, 0);
  for (int n = 0; n < gif->ImageCount; ++n) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, n, &control);
    delays.push_back(control.DelayTime);
    const SavedImage& image = gif->SavedImages[n];
    const GifImageDesc& d = image.ImageDesc;
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* table = d.ColorMap ? d.ColorMap : gif->SColorMap;
    std::vector<uint8_t> before = canvas;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        int index = image.RasterBits[y * d.Width + x];
        // A transparent pixel leaves what earlier images drew. Without a transparent colour giflib
        // reports -1, which no index equals.
        if (index == control.TransparentColor) continue;
        uint8_t* pixel = &canvas[((d.Top + y) * 320 + d.Left + x) * 3];
        pixel[0] = table->Colors[index].Red;
        pixel[1] = table->Colors[index].Green;
        pixel[2] = table->Colors[index].Blue;
      }
    // The frame is taken before disposal, which affects only what the next image is drawn on.
    frames.push_back(canvas);
    if (control.DisposalMode == DISPOSE_BACKGROUND) std::fill(canvas.begin(), canvas.end(), 0);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
  }
  DGifCloseFile(gif, &error);
  return frames;
}

TEST(CaptureGif, FramesAreTheKeptPassesOfTheFlight) {
  TempFolder dir;
  // The flight is flown twice because --out and --gif are refused together; the raw frames serve
  // as the reference for the GIF.
  ProgramResult raw = Capture(LANDVIEW_CAPTURE_BIN, {"--keys", Flight, "--out", dir.File("raw"), "--raw"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  ProgramResult r = Capture(LANDVIEW_CAPTURE_BIN, {"--keys", Flight, "--gif", dir.File("flight.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "-=[    Initializing Land Mesh    ]=-\nlandview-capture: 42 frames of 60 passes in " + dir.File("flight.gif") + "\n");

  std::string palette = ReadWholeFile(dir.File("raw/palette.raw"));
  std::vector<std::vector<uint8_t>> expected;
  for (int k = 1; k <= 60; ++k) {
    // A pass is kept when 5k/7, rounded down, goes up. For k = 1 to 7 it is 0, 1, 2, 2, 3, 4, 5,
    // so passes 1 and 4 are dropped; over 60 passes it reaches 42, the count printed above.
    if (5 * k / 7 == 5 * (k - 1) / 7) continue;  // dropped: 2 passes of every 7
    char name[32];
    std::snprintf(name, sizeof name, "raw/frame-%04d.raw", k);
    std::string indexes = ReadWholeFile(dir.File(name));
    std::vector<uint8_t> rgb(64000 * 3);
    for (int i = 0; i < 64000; ++i)
      for (int c = 0; c < 3; ++c) {
        // The cast to uint8_t matters where char is signed: index 200 would otherwise read at a
        // negative offset.
        uint8_t v = uint8_t(palette[uint8_t(indexes[i]) * 3 + c]);
        // Widens a 6-bit component to 8 bits: 63 gives 252 + 3 = 255, and 46 gives 184 + 2 = 186.
        rgb[i * 3 + c] = uint8_t(v * 4 + v / 16);
      }
    expected.push_back(rgb);
  }
  std::vector<int> delays;
  std::vector<std::vector<uint8_t>> frames = CompositedGif(dir.File("flight.gif"), delays);
  // Must stop the test on a mismatch, as the loop below indexes both lists by the same n.
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t n = 0; n < frames.size(); ++n) EXPECT_TRUE(frames[n] == expected[n]) << "frame " << n + 1;
  // GIF delays are in hundredths of a second, so 2 means 50 frames a second.
  EXPECT_EQ(delays, std::vector<int>(expected.size(), 2));
}

TEST(CaptureGif, ArgumentsThatDoNotGoTogetherAreRefused) {
  TempFolder dir;
  const std::vector<std::vector<std::string>> cases = {
      {"--keys", "3:up", "--gif", dir.File("a.gif"), "--out", dir.File("out")},
      {"--keys", "3:up", "--gif", dir.File("a.gif"), "--raw"},
      {"--keys", "3:up", "--gif", ""},
      {"--keys", "3:up", "--gif", dir.File("a.gif"), "--map"},
      {"--keys", "3:up", "--gif", dir.File("a.gif"), "--map", ""},
      {"--keys", "3:up", "--gif", dir.File("a.gif"), "--map", SEED42_MAP, "--map", SEED42_MAP},
  };
  // Bad arguments end with status 2, where a broken map ends with 1. The message is a single line
  // starting with the program's name.
  for (const auto& args : cases) {
    ProgramResult r = Capture(LANDVIEW_CAPTURE_BIN, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("landview-capture: ", 0), 0u) << r.err;
  }
  EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{});
}

TEST(CaptureHelp, HelpAndVersion) {
  ProgramResult help = Capture(LANDVIEW_CAPTURE_BIN, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind from position 0 can match only at the start, so this checks that the help begins with
  // the usage line.
  EXPECT_EQ(help.out.rfind("usage: landview-capture --keys SCRIPT (--out DIR [--raw] | --gif FILE.gif) [--map MAP]\n", 0), 0u);
  for (const char* word : {"--keys", "--out", "--raw", "--gif", "--map", "--version", "kp5", "space"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  ProgramResult version = Capture(LANDVIEW_CAPTURE_BIN, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so a new version number must be changed here too.
  EXPECT_EQ(version.out, "landview-capture 1.5\n");
}

}  // namespace
