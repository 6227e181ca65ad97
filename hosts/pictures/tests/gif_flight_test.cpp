// The animated GIF of a flight, read back with giflib and composited by the GIF rules
// (disposal, transparency, local and global colour tables): each frame must equal the pass
// it was kept from, through that pass's palette.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gif_flight.h"
#include "run_program.h"
#include "test_files.h"

namespace {

constexpr int Pixels = GifFrameWidth * GifFrameHeight;

struct Pass {
  std::vector<uint8_t> indexes = std::vector<uint8_t>(Pixels, 0);
  std::vector<uint8_t> rgb = std::vector<uint8_t>(768, 0);
};

// Looks each index up in the pass's own palette. The layout is that of Composite's canvas, so the
// two compare directly.
std::vector<uint8_t> Rgb(const Pass& p) {
  std::vector<uint8_t> out(Pixels * 3);
  for (int i = 0; i < Pixels; ++i)
    for (int k = 0; k < 3; ++k) out[i * 3 + k] = p.rgb[p.indexes[i] * 3 + k];
  return out;
}

// frames and delays run in parallel, one entry for each image of the file.
struct ReadBack {
  std::vector<std::vector<uint8_t>> frames;  // RGB, composited
  std::vector<int> delays;
  bool loops = false;
};

// Reads the file with giflib and composites its images as a viewer does.
ReadBack Composite(const std::string& path) {
  ReadBack out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  // ASSERT_NE needs a function returning void, so the failure is only recorded above; the empty
  // result then fails the callers' check of the frame count.
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, GifFrameWidth);
  EXPECT_EQ(gif->SHeight, GifFrameHeight);
  // One canvas serves all images: pixels that an image leaves out or marks transparent keep the
  // colour of the frame before.
  std::vector<uint8_t> canvas(Pixels * 3, 0);
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      // giflib stores the sub-block after the name as the next extension block, so the loop count
      // is read from e + 1, once that is known to exist.
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
        const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
        out.loops = loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock control{};
    // Fails for an image without a graphics control block, so each frame must carry its own.
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    out.delays.push_back(control.DelayTime);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* table = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        int index = image.RasterBits[y * d.Width + x];
        // Without a transparent colour the field is -1, which no index from 0 to 255 equals.
        if (index == control.TransparentColor) continue;
        // Raster positions are relative to the image's rectangle. A 1 x 1 image at left 319, top
        // 199 lands on pixel 199 * 320 + 319 = 63999, the last one.
        uint8_t* pixel = &canvas[((d.Top + y) * GifFrameWidth + d.Left + x) * 3];
        pixel[0] = table->Colors[index].Red;
        pixel[1] = table->Colors[index].Green;
        pixel[2] = table->Colors[index].Blue;
      }
    out.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

// Passes that try the writer: points scattered over black, a pass like the one before,
// one that uses all 256 indexes, a palette that changes and changes back, a tiny change.
std::vector<Pass> TestPasses() {
  Pass base;
  for (int i = 0; i < 256; ++i) {
    base.rgb[i * 3] = uint8_t(i * 4 % 256);
    base.rgb[i * 3 + 1] = uint8_t(255 - i);
    base.rgb[i * 3 + 2] = uint8_t(i * 13);
  }
  std::vector<Pass> passes;
  passes.push_back(base);  // the blank page
  uint32_t seed = 7;
  // The fixed seed gives the same passes on every run. The low 8 bits are dropped because they
  // repeat with short periods in a generator of this kind.
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) & 0xFFFF; };
  for (int k = 0; k < 30; ++k) {
    Pass p = base;
    // Indexes stay within 1 to 120 over a background of 0, so FreeIndex finds 255 free and
    // unchanged pixels can be transparent.
    for (int n = 0; n < 2000; ++n) p.indexes[next() % Pixels] = uint8_t(1 + next() % 120);
    // passes[0] is the blank page, so step k makes pass k + 2. Steps 10 and 11 are passes 12 and
    // 13, both kept: the second has no changed pixel and is written as a 1 x 1 image.
    if (k == 10 || k == 11) p = passes.back();                     // unchanged
    // Pass 16 is kept and leaves FreeIndex nothing to return but -1, so unchanged pixels are
    // written with their real index.
    if (k == 14) for (int i = 0; i < Pixels; ++i) p.indexes[i] = uint8_t(i);  // all indexes
    // Passes 20 to 24 differ from the global palette. Pass 20 is stored whole with its own table;
    // 21, 23 and 24 store only the changed rectangle but still need that table. Pass 26, the next
    // one kept, is whole again and uses the global table.
    if (k >= 18 && k <= 22) for (int i = 0; i < 768; ++i) p.rgb[i] = uint8_t(p.rgb[i] ^ 0x5A);
    // Passes 27 and 28 are both kept, so this one pixel is the whole difference between two
    // frames, at the far edge of the rectangle search.
    if (k == 26) { p = passes.back(); p.indexes[Pixels - 1] ^= 1; }  // one pixel, in the corner
    passes.push_back(p);
  }
  return passes;
}

TEST(GifFlight, KeepsFivePassesOfSevenFromTheSecond) {
  std::vector<long> kept;
  for (long k = 1; k <= 15; ++k)
    if (KeepGifPass(k)) kept.push_back(k);
  // Pass 4 is dropped because 20 / 7 and 15 / 7 both give 2; pass 5 is kept because 25 / 7 gives
  // 3.
  EXPECT_EQ(kept, (std::vector<long>{2, 3, 5, 6, 7, 9, 10, 12, 13, 14}));
  long count = 0;
  for (long k = 1; k <= 700; ++k) count += KeepGifPass(k);
  EXPECT_EQ(count, 500);  // 10 s at 70 passes a second, shown at 50 frames of 2/100 s
}

TEST(GifFlight, FramesReadBackAsTheKeptPasses) {
  TempFolder dir;
  std::vector<Pass> passes = TestPasses();
  GifFlight flight;
  std::string fault;
  std::string path = dir.File("flight.gif");
  ASSERT_TRUE(BeginGifFlight(flight, path, fault)) << fault;
  for (size_t k = 1; k <= passes.size(); ++k)
    ASSERT_TRUE(AddGifPass(flight, long(k), passes[k - 1].indexes.data(), passes[k - 1].rgb.data(), fault)) << fault;
  EXPECT_FALSE(FileExists(path));  // only once complete
  ASSERT_TRUE(FinishGifFlight(flight, fault)) << fault;

  ReadBack back = Composite(path);
  std::vector<std::vector<uint8_t>> expected;
  for (size_t k = 1; k <= passes.size(); ++k)
    if (KeepGifPass(long(k))) expected.push_back(Rgb(passes[k - 1]));
  // Of the 31 passes, floor(5 * 31 / 7) = 22 are kept. The sizes must agree before the loop below
  // indexes both vectors.
  ASSERT_EQ(back.frames.size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing vectors of 192000 bytes.
  for (size_t n = 0; n < expected.size(); ++n) EXPECT_TRUE(back.frames[n] == expected[n]) << "frame " << n + 1;
  EXPECT_EQ(back.delays, std::vector<int>(expected.size(), GifFrameDelay));
  EXPECT_TRUE(back.loops);
}

TEST(GifFlight, AFlightTooShortToKeepAPassGetsItsLastOne) {
  TempFolder dir;
  Pass only = TestPasses()[3];
  GifFlight flight;
  std::string fault;
  ASSERT_TRUE(BeginGifFlight(flight, dir.File("one.gif"), fault)) << fault;
  // Pass 1 is not kept, as 5 / 7 and 0 / 7 are both 0, so nothing is encoded until FinishGifFlight
  // writes the copy held in last.
  ASSERT_TRUE(AddGifPass(flight, 1, only.indexes.data(), only.rgb.data(), fault));
  ASSERT_TRUE(FinishGifFlight(flight, fault)) << fault;
  ReadBack back = Composite(dir.File("one.gif"));
  ASSERT_EQ(back.frames.size(), 1u);
  EXPECT_TRUE(back.frames[0] == Rgb(only));
}

TEST(GifFlight, WriteFailuresAreReportedAndLeaveNoFile) {
  GifFlight flight;
  std::string fault;
  EXPECT_FALSE(BeginGifFlight(flight, "/nonexistent/f.gif", fault));
  EXPECT_EQ(fault, "/nonexistent/f.gif: cannot create: No such file or directory");

  TempFolder dir;
  Pass p = TestPasses()[2];
  ASSERT_TRUE(BeginGifFlight(flight, dir.File("gone.gif"), fault)) << fault;
  ASSERT_TRUE(AddGifPass(flight, 2, p.indexes.data(), p.rgb.data(), fault));
  AbandonGifFlight(flight);
  EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{});

  // A file-size limit stops the writes part-way: the pass or the end reports it.
  std::vector<Pass> passes = TestPasses();
  // The same GifFlight can be used again because BeginGifFlight resets frames and have_last, and
  // AbandonGifFlight left gif null.
  ASSERT_TRUE(BeginGifFlight(flight, dir.File("big.gif"), fault)) << fault;
  {
    FileSizeLimit limit(20000);
    bool ok = true;
    for (size_t k = 1; ok && k <= passes.size(); ++k)
      ok = AddGifPass(flight, long(k), passes[k - 1].indexes.data(), passes[k - 1].rgb.data(), fault);
    // A failed AddGifPass leaves the encoder and its output open, so AbandonGifFlight must follow;
    // a failed FinishGifFlight needs no such call.
    if (ok) ok = FinishGifFlight(flight, fault);
    else AbandonGifFlight(flight);
    EXPECT_FALSE(ok);
  }
  EXPECT_EQ(fault, dir.File("big.gif") + ": cannot write: File too large");
  EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{});
}

}  // namespace
