// landview-capture short of memory. A preloaded library fails one allocation of a short
// flight, each in turn; a limit on the address space leaves too little for a map whose
// decoding needs more. Every run either completes as always, or ends with the one line
// "landview-capture: NAME: not enough memory" (NAME the file being written, or the map, or
// none without one or before the arguments are read), status 1, no temporary, and only whole frames left.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

ProgramResult Capture(const TempFolder& folder, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, long address_space_limit = 0) {
  ProgramRun run;
  run.path = LANDVIEW_CAPTURE_BIN;
  run.args = args;
  run.env = env;
  run.cwd = folder.path;
  run.address_space_limit = address_space_limit;
  return RunProgram(run);
}

// A side x side 8-bit gray PNG of zeros, interlaced: a small file whose decoding holds the
// whole image (64 MiB at 8,192 a side).
void WriteInterlacedZeros(const std::string& path, uint32_t side) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> zeros(side);
  std::vector<png_bytep> rows(side, zeros.data());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A small grayscale PNG map with a slope, written by libpng's simple interface.
void WriteSlopePng(const std::string& path) {
  std::vector<png_byte> pixels(300 * 300);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = png_byte((i % 300 + i / 300) % 256);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 300;
  image.format = PNG_FORMAT_GRAY;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// Every file under folder (one level of subfolders), by path relative to it, with its bytes.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : FilesIn(folder)) {
    const std::string path = folder + "/" + name;
    if (name == "d") {
      for (const std::string& inner : FilesIn(path)) files.emplace_back("d/" + inner, ReadWholeFile(path + "/" + inner));
    } else {
      files.emplace_back(name, ReadWholeFile(path));
    }
  }
  return files;
}

TEST(ShortOfMemory, EachAllocationThatFailsEndsWithOneLineOrIsGotOver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failure injector replaces malloc, which the sanitizer's runtime holds";
#endif
  TempFolder maps;
  WriteSlopePng(maps.File("slope.png"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::set<std::string> names;  // what the line may name
  };
  const Case cases[] = {
      {"a GIF", {"--keys", "3:up", "--gif", "o.gif"}, {"", "o.gif"}},
      {"frames", {"--keys", "3:up+left", "--out", "d"}, {"", "d", "d/frame-0001.png", "d/frame-0002.png", "d/frame-0003.png"}},
      {"raw frames and a PNG map", {"--keys", "2:up", "--out", "d", "--raw", "--map", maps.File("slope.png")},
       {"", maps.File("slope.png"), "d", "d/frame-0001.raw", "d/palette.raw", "d/frame-0002.raw"}},
  };
  const std::string preload = std::string("LD_PRELOAD=") + FAILING_CALLS_LIB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder reference_folder;
    const ProgramResult reference =
        Capture(reference_folder, c.args, {preload, "OROGENA_CALL_COUNTS=" + reference_folder.File("counts")});
    ASSERT_EQ(reference.status, 0) << reference.err;
    unsigned long allocations = 0;
    ASSERT_EQ(std::sscanf(ReadWholeFile(reference_folder.File("counts")).c_str(), "%lu", &allocations), 1);
    std::remove(reference_folder.File("counts").c_str());
    std::map<std::string, std::string> reference_files;
    for (const auto& [name, bytes] : Contents(reference_folder.path)) reference_files[name] = bytes;

    unsigned long refused = 0;
    for (unsigned long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      TempFolder folder;
      const ProgramResult r = Capture(folder, c.args, {preload, "OROGENA_FAIL_ALLOCATION=" + std::to_string(n)});
      const auto files = Contents(folder.path);
      if (r.status == 0) {
        EXPECT_EQ(r.out, reference.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(files.size(), reference_files.size());
      } else {
        ++refused;
        EXPECT_EQ(r.status, 1);
        bool one_of_the_lines = false;
        for (const std::string& name : c.names)
          one_of_the_lines |= r.err == "landview-capture: " + (name.empty() ? "" : name + ": ") + "not enough memory\n";
        EXPECT_TRUE(one_of_the_lines) << r.err;
      }
      // Whatever is left is a whole file of the flight: no temporary, no GIF cut short.
      for (const auto& [name, bytes] : files) {
        const auto kept = reference_files.find(name);
        ASSERT_NE(kept, reference_files.end()) << name;
        EXPECT_TRUE(bytes == kept->second) << name;
      }
    }
    EXPECT_GT(refused, 0u);
  }
}

TEST(ShortOfMemory, AMapTooBigForTheAddressSpaceEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs a large address space";
#endif
  TempFolder maps;
  WriteInterlacedZeros(maps.File("big.png"), 8192);
  const std::vector<std::string> args = {"--keys", "2:up", "--gif", "o.gif", "--map", maps.File("big.png")};
  TempFolder reference_folder;
  ASSERT_EQ(Capture(reference_folder, args, {}).status, 0);
  const std::string gif = ReadWholeFile(reference_folder.File("o.gif"));
  int refused = 0, completed = 0;
  for (long kib : {30000L, 50000L, 70000L, 150000L, 300000L}) {
    SCOPED_TRACE("address space limit " + std::to_string(kib) + " KiB");
    TempFolder folder;
    const ProgramResult r = Capture(folder, args, {}, kib * 1024);
    if (r.status == 0) {
      ++completed;
      EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{"o.gif"});
      EXPECT_TRUE(ReadWholeFile(folder.File("o.gif")) == gif);
      continue;
    }
    ++refused;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "landview-capture: " + maps.File("big.png") + ": not enough memory\n");
    EXPECT_EQ(FilesIn(folder.path), std::set<std::string>{}) << "no GIF and no temporary";
  }
  EXPECT_GT(refused, 0) << "the smallest limit leaves enough for the map";
  EXPECT_GT(completed, 0) << "the largest limit leaves too little for the flight";
}

}  // namespace
