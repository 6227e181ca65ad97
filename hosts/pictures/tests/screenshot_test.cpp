// Screenshots: the 4:3 scaling at chosen rows and columns, read back from the PNG with
// libpng; names that never replace a file.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "screenshot.h"
#include "test_files.h"

namespace {

// Red follows the column and green the row, so a sample taken one pixel off in either direction
// has a different colour. The casts keep the low byte: column 319, row 199 gives red 63, green 199
// and blue 2830 mod 256 = 14.
std::vector<uint8_t> TestPicture() {
  std::vector<uint8_t> rgb(320 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &rgb[(y * 320 + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x * 7 + y * 3);
    }
  return rgb;
}

// Decodes an 8-bit RGB PNG with libpng; empty when it is not one.
std::vector<uint8_t> ReadRgbPng(const std::string& path, int& width, int& height) {
  png_image image{};
  // libpng's simplified API refuses an image whose version is not set, and the rest of the
  // structure must start as zeros.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  // The size macro works from the format as well as the width and height, so the format has to be
  // chosen before this line.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  // Reached only after a full decode; on failure the caller's width and height keep their old
  // values.
  width = int(image.width);
  height = int(image.height);
  return pixels;
}

TEST(Screenshot, EachSourcePixelBecomesFourColumnsAndFourOrFiveRows) {
  std::vector<uint8_t> picture = TestPicture();
  std::vector<uint8_t> shot(ScreenshotWidth * ScreenshotHeight * 3);
  ScaleScreenshot(picture.data(), shot.data());
  struct Case {
    int row, column;        // in the screenshot
    int source_row, source_column;
  };
  // Rows stretch by 960 / 200 = 4.8 and columns by 4. Row 4 x 200 / 960 is 0.83, still source row
  // 0, while row 5 gives 1.04, source row 1. Near the bottom, row 955 gives 198.96 and row 956
  // gives 199.17, so the last source row gets only four rows.
  const Case cases[] = {
      {0, 0, 0, 0},     {4, 3, 0, 0},       {5, 4, 1, 1},     {9, 7, 1, 1},
      {10, 8, 2, 2},    {24, 1279, 5, 319}, {480, 640, 100, 160},
      {959, 1279, 199, 319}, {955, 1276, 198, 319}, {956, 1275, 199, 318},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(shot[(c.row * ScreenshotWidth + c.column) * 3 + k],
                picture[(c.source_row * 320 + c.source_column) * 3 + k])
          << c.row << "," << c.column;
}

TEST(Screenshot, NamesNeverReplaceAFile) {
  TempFolder dir;
  std::vector<uint8_t> picture = TestPicture();
  std::FILE* f = std::fopen(dir.File("landview-0002.png").c_str(), "wb");
  std::fputs("keep me", f);
  std::fclose(f);

  int next = 1;
  std::string name, fault;
  ASSERT_TRUE(SaveScreenshot(dir.path, picture.data(), next, name, fault)) << fault;
  EXPECT_EQ(name, dir.File("landview-0001.png"));
  // The count now stands at 2, whose name is taken, so the save moves on to 3 and leaves the count
  // one past the name it used.
  ASSERT_TRUE(SaveScreenshot(dir.path, picture.data(), next, name, fault)) << fault;
  EXPECT_EQ(name, dir.File("landview-0003.png"));
  EXPECT_EQ(next, 4);
  EXPECT_EQ(ReadWholeFile(dir.File("landview-0002.png")), "keep me");

  // A fresh count (another run in the same folder) starts over at 1 and skips them all.
  int again = 1;
  ASSERT_TRUE(SaveScreenshot(dir.path, picture.data(), again, name, fault)) << fault;
  EXPECT_EQ(name, dir.File("landview-0004.png"));

  int width = 0, height = 0;
  std::vector<uint8_t> read = ReadRgbPng(dir.File("landview-0001.png"), width, height);
  ASSERT_EQ(width, ScreenshotWidth);
  ASSERT_EQ(height, ScreenshotHeight);
  // Scaling writes a whole screenshot here, so the two size checks must come first: a failed read
  // would leave this buffer empty.
  std::vector<uint8_t> expected(read.size());
  ScaleScreenshot(picture.data(), expected.data());
  EXPECT_TRUE(read == expected);
  // Four digits are the least a number is padded to, not a limit.
  EXPECT_EQ(ScreenshotName(12345), "landview-12345.png");

  // Nothing but the screenshots and the file that was there: no temporaries left.
  EXPECT_EQ(FilesIn(dir.path), (std::set<std::string>{"landview-0001.png", "landview-0002.png",
                                                       "landview-0003.png", "landview-0004.png"}));
}

TEST(Screenshot, WriteFailuresAreReportedAndLeaveNoFile) {
  std::vector<uint8_t> picture = TestPicture();
  int next = 1;
  std::string name, fault;
  EXPECT_FALSE(SaveScreenshot("/nonexistent", picture.data(), next, name, fault));
  EXPECT_EQ(fault, "/nonexistent/landview-0001.png: cannot write: No such file or directory");
  // A failed save does not use up its number.
  EXPECT_EQ(next, 1);

  TempFolder dir;
  {
    // The limit ignores SIGXFSZ, so an oversized write returns an error instead of ending the test
    // process. The inner block lifts it before the checks below.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(SaveScreenshot(dir.path, picture.data(), next, name, fault));
  }
  EXPECT_EQ(fault, dir.File("landview-0001.png") + ": cannot write: File too large");
  // The file had been started when the limit struck, so an empty folder shows that the partial
  // output was removed.
  EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{});
}

}  // namespace
