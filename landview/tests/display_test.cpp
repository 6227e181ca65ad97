// The Mode X display layer: SetModeX, the page flip and clear, PaletteRamp, SetPalette and
// the viewer palette.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display.h"
#include "landview.h"
#include "viewer_fixture.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb Entry(const uint8_t* palette, int i) {
  return {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
}

void CountHook(Pc&, void* user) { ++*static_cast<int*>(user); }

TEST(SetModeX, ClearsEveryPageUnchainsAndShowsOffsetZero) {
  auto pc = FreshPc();
  CallBiosSetVideoMode(*pc, 0x13);
  for (auto& plane : pc->vga.planes)
    for (auto& b : plane) b = 0x5A;  // whatever a previous program left
  int shown = 0;
  pc->on_page_shown = CountHook;
  pc->user = &shown;

  EXPECT_EQ(SetModeX(*pc), 0);

  for (int p = 0; p < 4; ++p)
    for (int offset = 0; offset < 64000; ++offset)
      ASSERT_EQ(pc->vga.planes[p][offset], 0) << p << " " << offset;
  EXPECT_EQ(PcShownStartAddress(*pc), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(pc->interrupts_enabled);
  // Mode 0x13's values with the bits of the unchained mode changed.
  EXPECT_EQ(pc->vga.sequencer[0x04], 0x04);  // 0x0E: chain-4 and extended memory off
  EXPECT_EQ(pc->vga.sequencer[0x02], 0x0F);
  EXPECT_EQ(pc->vga.graphics[0x05], 0x40);
  EXPECT_EQ(pc->vga.graphics[0x06], 0x05);
  EXPECT_EQ(pc->vga.crtc[0x14], 0x00);       // 0x40: double-word addressing off
  EXPECT_EQ(pc->vga.crtc[0x17], 0xC3);       // 0xA3: byte addressing
  EXPECT_EQ(pc->vga.crtc[0x13], 0x28);
  EXPECT_EQ(pc->vga.attribute[0x10], 0x61);
  EXPECT_EQ(pc->vga.attribute[0x13], 0x00);
  EXPECT_EQ(pc->vga.attribute_index & 0x20, 0x20);  // display on again
}

TEST(SetModeX, FlipsShowTheDrawnPageAndClearRestoresBlack) {
  auto pc = FreshPc();
  CallBiosSetVideoMode(*pc, 0x13);
  SetModeX(*pc);

  // The pass before the first frame shows the blank page at 16000; drawing goes to 0.
  FlipPages(*pc);
  EXPECT_EQ(PcShownStartAddress(*pc), 16000);
  EXPECT_EQ(display_page, 16000);
  EXPECT_EQ(draw_page, 0);
  FlipPages(*pc);
  EXPECT_EQ(PcShownStartAddress(*pc), 0);
  EXPECT_EQ(draw_page, 16000);

  // Scribble on the draw page through write mode 0, one plane at a time.
  for (int p = 0; p < 4; ++p) {
    OutPortWord(*pc, 0x3C4, uint16_t(0x02 | (1 << p) << 8));
    for (int i = 0; i < 16000; ++i) WriteVideoByte(*pc, uint16_t(draw_page + i), uint8_t(p + i));
  }
  CopyBackgroundPage(*pc);
  for (int row = 0; row < 200; ++row)
    for (int column = 0; column < 320; ++column)
      ASSERT_EQ(PagePixel(*pc, draw_page, row, column), 0) << row << "," << column;
  EXPECT_EQ(pc->vga.graphics[0x05] & 3, 0);  // back in write mode 0
  EXPECT_EQ(pc->vga.sequencer[0x02], 0x0F);
}

TEST(PaletteRamp, CasesAndRefusals) {
  struct Case {
    const char* what;
    uint16_t start, count;
    Rgb from, to;
    std::vector<std::pair<int, Rgb>> expected;  // entries written; all others stay 0xEE
  };
  const Case cases[] = {
      {"count 0 writes nothing", 10, 0, {1, 2, 3}, {4, 5, 6}, {}},
      {"start + count = 257 writes nothing", 1, 256, {1, 2, 3}, {4, 5, 6}, {}},
      {"a start that would wrap writes nothing", 65535, 2, {1, 2, 3}, {4, 5, 6}, {}},
      {"start 96, count 160 reaches entry 255", 96, 160, {9, 9, 9}, {9, 9, 9},
       {{96, {9, 9, 9}}, {200, {9, 9, 9}}, {255, {9, 9, 9}}}},
      {"equal colours fill the range", 10, 3, {7, 0, 63}, {7, 0, 63},
       {{10, {7, 0, 63}}, {11, {7, 0, 63}}, {12, {7, 0, 63}}}},
      // step 0x3F00 / 4 = 0xFC0: the accumulator starts at 0xC0, not 0, so 16, 32, 48
      // where a fraction starting at 0 would give 15, 31, 47.
      {"rising, fraction starts at the step's low byte", 0, 4, {0, 0, 0}, {63, 0, 0},
       {{0, {0, 0, 0}}, {1, {16, 0, 0}}, {2, {32, 0, 0}}, {3, {48, 0, 0}}}},
      // 200 - 0 read as a signed byte is -56: the ramp runs down and wraps below 0.
      {"a difference above 127 runs the other way", 0, 4, {0, 0, 0}, {200, 0, 0},
       {{0, {0, 0, 0}}, {1, {242, 0, 0}}, {2, {228, 0, 0}}, {3, {214, 0, 0}}}},
  };
  for (const Case& c : cases) {
    uint8_t palette[768];
    std::fill(std::begin(palette), std::end(palette), 0xEE);
    PaletteRamp(palette, c.start, c.count, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1],
                c.to[2]);
    for (const auto& [i, rgb] : c.expected) EXPECT_EQ(Entry(palette, i), rgb) << c.what << ", entry " << i;
    // Outside the range nothing changes; a refused range changes nothing at all.
    bool refused = c.expected.empty();
    for (int i = 0; i < 256; ++i) {
      bool in_range = i >= c.start && i < c.start + c.count;
      if (refused || !in_range) {
        EXPECT_EQ(Entry(palette, i), (Rgb{0xEE, 0xEE, 0xEE})) << c.what << ", entry " << i;
      }
    }
  }
}

TEST(ViewerPalette, HoldsTheRowsOfTheHeightColours) {
  auto pc = FreshPc();
  RunLandview(*pc, [](Pc& p, int) { TapEscape(p); });
  const std::pair<int, Rgb> rows[] = {
      {0, {0, 0, 0}},      {1, {3, 0, 46}},      {2, {0, 63, 0}},    {3, {0, 62, 0}},
      {32, {0, 48, 0}},    {63, {0, 33, 0}},     {64, {0, 32, 0}},   {65, {2, 33, 2}},
      {80, {32, 48, 32}},  {95, {62, 63, 62}},   {96, {63, 63, 63}}, {254, {63, 63, 63}},
      {255, {0, 0, 0}},
  };
  for (const auto& [i, rgb] : rows) EXPECT_EQ(Entry(PaletteBuffer, i), rgb) << "entry " << i;
  for (int i = 3; i <= 64; ++i) {  // green fading, never rising
    EXPECT_EQ(PaletteBuffer[i * 3], 0) << i;
    EXPECT_LE(PaletteBuffer[i * 3 + 1], PaletteBuffer[(i - 1) * 3 + 1]) << i;
  }
  for (int i = 65; i <= 95; ++i)  // toward white, never falling
    for (int c = 0; c < 3; ++c) EXPECT_GE(PaletteBuffer[i * 3 + c], PaletteBuffer[(i - 1) * 3 + c]);
  for (int i = 96; i <= 254; ++i) EXPECT_EQ(Entry(PaletteBuffer, i), (Rgb{63, 63, 63})) << i;
  // SetPalette sent it to the DAC.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc->vga.dac[i], PaletteBuffer[i]) << i;
}

TEST(SetPalette, SendsEveryComponentUnchangedFromTheRetrace) {
  auto pc = FreshPc();
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 7);
  SetPalette(*pc, palette);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc->vga.dac[i], palette[i]) << i;
  // The display shows the low 6 bits of each component: 70 shows as 6.
  uint8_t shown[768];
  PcReadShownPalette(*pc, shown);
  EXPECT_EQ(palette[10], 70);
  EXPECT_EQ(shown[10], 6);
  EXPECT_EQ(pc->vga.dac_write_index, 0);  // 256 entries later the index is back at 0
}

}  // namespace
