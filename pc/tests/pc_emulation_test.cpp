// The emulated PC: BIOS mode registers, the video window and latches, the VGA ports, the
// retrace clock, the keyboard controller and interrupt delivery, and what the display shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc_devices.h"
#include "pc_scan_codes.h"

namespace {

PcPointer PoweredOnPc() {
  PcPointer pc = PcCreate();
  PcPowerOn(*pc);
  return pc;
}

// Codes the keyboard tests feed besides the named ones.
const uint8_t KeyA = PcFindScanKey("KeyA")->make;
const uint8_t KeyW = PcFindScanKey("KeyW")->make;  // the one the recording routine feeds

TEST(BiosVideoMode, LoadsTheRegistersOfEachMode) {
  struct Case {
    uint8_t mode;
    uint8_t memory_mode, map_mask, graphics_mode, miscellaneous, offset, underline,
        mode_control, attribute_mode;
  };
  const Case cases[] = {
      {0x13, 0x0E, 0x0F, 0x40, 0x05, 0x28, 0x40, 0xA3, 0x41},
      {0x03, 0x02, 0x03, 0x10, 0x0E, 0x28, 0x1F, 0xA3, 0x0C},
  };
  for (const Case& c : cases) {
    auto pc = PoweredOnPc();
    CallBiosSetVideoMode(*pc, c.mode);
    const PcVga& v = pc->vga;
    EXPECT_EQ(v.video_mode, c.mode);
    EXPECT_EQ(v.sequencer[0x04], c.memory_mode);
    EXPECT_EQ(v.sequencer[0x02], c.map_mask);
    EXPECT_EQ(v.graphics[0x05], c.graphics_mode);
    EXPECT_EQ(v.graphics[0x06], c.miscellaneous);
    EXPECT_EQ(v.crtc[0x13], c.offset);
    EXPECT_EQ(v.crtc[0x14], c.underline);
    EXPECT_EQ(v.crtc[0x17], c.mode_control);
    EXPECT_EQ(v.attribute[0x10], c.attribute_mode);
    EXPECT_EQ(PcShownStartAddress(*pc), 0);
  }
  // Power on is text mode; mode 0x13 clears all four planes.
  auto pc = PoweredOnPc();
  EXPECT_EQ(pc->vga.video_mode, 0x03);
  for (auto& plane : pc->vga.planes) plane[12345] = 9;
  CallBiosSetVideoMode(*pc, 0x13);
  for (auto& plane : pc->vga.planes) EXPECT_EQ(plane[12345], 0);
}

TEST(VideoWindow, WriteModesLatchesAndChain4) {
  auto pc = PoweredOnPc();
  // Text mode maps no memory at 0xA000.
  WriteVideoByte(*pc, 5, 0x77);
  EXPECT_EQ(pc->vga.planes[0][5], 0);
  EXPECT_EQ(ReadVideoByte(*pc, 5), 0xFF);

  CallBiosSetVideoMode(*pc, 0x13);
  // Chain-4 (mode 0x13 as the BIOS leaves it): offset o is plane o mod 4.
  WriteVideoByte(*pc, 6, 0x42);
  EXPECT_EQ(pc->vga.planes[2][6], 0x42);
  EXPECT_EQ(pc->vga.planes[0][6], 0);
  EXPECT_EQ(ReadVideoByte(*pc, 6), 0x42);

  // Unchained: write mode 0 stores the byte in the planes of Map Mask.
  OutPortWord(*pc, 0x3C4, 0x0604);  // Memory Mode without chain-4
  OutPortWord(*pc, 0x3C4, 0x0502);  // Map Mask: planes 0 and 2
  WriteVideoWord(*pc, 100, 0xBBAA);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(pc->vga.planes[p][100], p % 2 ? 0 : 0xAA) << p;
    EXPECT_EQ(pc->vga.planes[p][101], p % 2 ? 0 : 0xBB) << p;
  }
  // A read loads all four latches and gives the plane of Read Map Select.
  for (int p = 0; p < 4; ++p) pc->vga.planes[p][200] = uint8_t(0x10 + p);
  OutPortWord(*pc, 0x3CE, 0x0304);
  EXPECT_EQ(ReadVideoByte(*pc, 200), 0x13);
  // Write mode 1 stores the latches, whatever the byte, in the planes of Map Mask.
  OutPortWord(*pc, 0x3CE, 0x4105);
  OutPortWord(*pc, 0x3C4, 0x0B02);  // planes 0, 1 and 3
  WriteVideoByte(*pc, 300, 0xFF);
  EXPECT_EQ(pc->vga.planes[0][300], 0x10);
  EXPECT_EQ(pc->vga.planes[1][300], 0x11);
  EXPECT_EQ(pc->vga.planes[2][300], 0x00);
  EXPECT_EQ(pc->vga.planes[3][300], 0x13);
}

TEST(VideoWindow, EveryMapMaskInBothWriteModes) {
  auto pc = PoweredOnPc();
  CallBiosSetVideoMode(*pc, 0x13);
  OutPortWord(*pc, 0x3C4, 0x0604);  // unchained
  for (int p = 0; p < 4; ++p) pc->vga.planes[p][400] = uint8_t(0x10 + p);
  for (int mode = 0; mode <= 1; ++mode)
    for (int mask = 0; mask < 16; ++mask) {
      for (auto& plane : pc->vga.planes) plane[500] = 0;
      OutPortWord(*pc, 0x3CE, uint16_t((0x40 | mode) << 8 | 0x05));
      OutPortWord(*pc, 0x3C4, uint16_t(mask << 8 | 0x02));
      ReadVideoByte(*pc, 400);  // loads the latches
      WriteVideoByte(*pc, 500, 0xEE);
      for (int p = 0; p < 4; ++p) {
        uint8_t expected = !(mask >> p & 1) ? 0 : mode == 1 ? uint8_t(0x10 + p) : 0xEE;
        EXPECT_EQ(pc->vga.planes[p][500], expected) << "mode " << mode << " mask " << mask << " plane " << p;
      }
    }
  // Chain-4 with all planes enabled still writes only plane offset mod 4.
  OutPortWord(*pc, 0x3CE, 0x4005);
  OutPortWord(*pc, 0x3C4, 0x0F02);
  OutPortWord(*pc, 0x3C4, 0x0E04);
  for (uint16_t o = 8; o < 12; ++o) WriteVideoByte(*pc, o, uint8_t(o));
  for (uint16_t o = 8; o < 12; ++o)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc->vga.planes[p][o], p == o % 4 ? o : 0) << o << " " << p;
  // Back in text mode nothing is written, whatever Map Mask holds.
  CallBiosSetVideoMode(*pc, 0x03);
  OutPortWord(*pc, 0x3C4, 0x0F02);
  WriteVideoByte(*pc, 600, 0x55);
  for (auto& plane : pc->vga.planes) EXPECT_EQ(plane[600], 0);
}

TEST(VgaPorts, IndexDataPairsFlipFlopAndDac) {
  auto pc = PoweredOnPc();
  CallBiosSetVideoMode(*pc, 0x13);
  // A 16-bit write carries index and data; the data port reads back.
  OutPortWord(*pc, 0x3D4, 0x2813);
  EXPECT_EQ(pc->vga.crtc[0x13], 0x28);
  OutPortByte(*pc, 0x3D4, 0x17);
  EXPECT_EQ(InPortByte(*pc, 0x3D5), 0xA3);
  // Registers 0 to 7 are write-protected in mode 0x13.
  OutPortWord(*pc, 0x3D4, 0x1201);
  EXPECT_EQ(pc->vga.crtc[0x01], 0x4F);

  // Attribute controller: index, data, index, ...; reading 0x3DA starts over at an index.
  InPortByte(*pc, 0x3DA);
  OutPortByte(*pc, 0x3C0, 0x30);
  OutPortByte(*pc, 0x3C0, 0x07);
  EXPECT_EQ(pc->vga.attribute[0x10], 0x07);
  EXPECT_EQ(pc->vga.attribute_index, 0x30);
  OutPortByte(*pc, 0x3C0, 0x13);  // an index again
  InPortByte(*pc, 0x3DA);         // back to expecting an index
  OutPortByte(*pc, 0x3C0, 0x12);
  OutPortByte(*pc, 0x3C0, 0x05);
  EXPECT_EQ(pc->vga.attribute[0x12], 0x05);
  EXPECT_EQ(pc->vga.attribute[0x13], 0x00);

  // DAC: red, green, blue in turn, then the next entry; entry 255 wraps to 0.
  OutPortByte(*pc, 0x3C8, 255);
  for (uint8_t v : {1, 2, 3, 4, 5, 70}) OutPortByte(*pc, 0x3C9, v);
  EXPECT_EQ(pc->vga.dac[765], 1);
  EXPECT_EQ(pc->vga.dac[767], 3);
  EXPECT_EQ(pc->vga.dac[0], 4);
  EXPECT_EQ(pc->vga.dac[2], 70);  // kept as sent
  uint8_t shown[768];
  PcReadShownPalette(*pc, shown);
  EXPECT_EQ(shown[2], 6);  // the display takes the low 6 bits
  EXPECT_EQ(shown[765], 1);
}

TEST(VgaPorts, VerticalRetraceFollowsThe70HzClock) {
  auto pc = PoweredOnPc();
  bool seen_set = false, seen_clear = false;
  int edges = 0;
  bool last = false;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) && edges < 3) {
    bool retrace = InPortByte(*pc, 0x3DA) & 0x08;
    (retrace ? seen_set : seen_clear) = true;
    if (retrace && !last) ++edges;
    last = retrace;
  }
  EXPECT_TRUE(seen_set);
  EXPECT_TRUE(seen_clear);
  EXPECT_EQ(edges, 3);
  // Three retraces begin within about three periods: well under a second, but not at once.
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, std::chrono::milliseconds(14));
}

void CountHook(Pc& pc, void* user) {
  static_cast<std::vector<uint16_t>*>(user)->push_back(PcShownStartAddress(pc));
}

TEST(Display, StartAddressLowCallsTheHookAndSelectsThePageShown) {
  auto pc = PoweredOnPc();
  CallBiosSetVideoMode(*pc, 0x13);
  OutPortWord(*pc, 0x3C4, 0x0604);
  std::vector<uint16_t> shown;
  PcSetPageShownHook(*pc, CountHook, &shown);
  OutPortWord(*pc, 0x3D4, 0xFF0C);  // high byte: no call
  EXPECT_TRUE(shown.empty());
  OutPortByte(*pc, 0x3D4, 0x0D);
  OutPortByte(*pc, 0x3D5, 0xC0);
  OutPortWord(*pc, 0x3D4, 0x800D);
  EXPECT_EQ(shown, (std::vector<uint16_t>{0xFFC0, 0xFF80}));

  // Pixel (row, column) of the page at the start address: plane column mod 4, 80 bytes a
  // row; offsets past 65535 wrap.
  uint16_t start = 0xFF80;
  pc->vga.planes[3][start + 7] = 5;                    // row 0, column 31
  pc->vga.planes[1][uint16_t(start + 80 * 2 + 3)] = 6;  // row 2, column 13 (wrapped)
  std::vector<uint8_t> frame(64000);
  PcReadShownFrame(*pc, frame.data());
  EXPECT_EQ(frame[31], 5);
  EXPECT_EQ(frame[2 * 320 + 13], 6);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 63998);
}

TEST(Display, FrameInterleavesThePlanesFromAnyStart) {
  auto pc = PoweredOnPc();
  for (int p = 0; p < 4; ++p)
    for (int o = 0; o < 65536; ++o) pc->vga.planes[p][o] = uint8_t(o * 13 + (o >> 8) + p * 71);
  std::vector<uint8_t> frame(64000);
  // Rows wholly inside the planes, one ending exactly at the last byte, and rows that wrap.
  for (uint16_t start : {0, 16001, 65456 - 199 * 80, 65457 - 199 * 80, 0xFF80, 0xFFFF}) {
    OutPortWord(*pc, 0x3D4, uint16_t((start >> 8) << 8 | 0x0C));
    OutPortWord(*pc, 0x3D4, uint16_t((start & 0xFF) << 8 | 0x0D));
    PcReadShownFrame(*pc, frame.data());
    int wrong = 0;
    for (int row = 0; row < 200; ++row)
      for (int column = 0; column < 320; ++column)
        wrong += frame[row * 320 + column] != pc->vga.planes[column % 4][uint16_t(start + row * 80 + column / 4)];
    EXPECT_EQ(wrong, 0) << "start " << start;
  }
}

std::vector<uint8_t> received;
void RecordingRoutine(Pc& pc) {
  EXPECT_FALSE(pc.interrupts_enabled);
  uint8_t code = InPortByte(pc, 0x60);
  received.push_back(code);
  if (code != KeyW) PcFeedScanCode(pc, KeyW);  // arrives while a routine runs: waits for its return
  OutPortByte(pc, 0x20, 0x20);
}
void SilentRoutine(Pc& pc) { received.push_back(InPortByte(pc, 0x60)); }

TEST(Keyboard, DeliveryThroughVector9) {
  auto pc = PoweredOnPc();
  // At power on the system's routine takes the codes and acknowledges them.
  PcFeedScanCode(*pc, KeyA);
  EXPECT_EQ(pc->system_key_codes, 1u);
  EXPECT_EQ(pc->keyboard.port_b & 0x80, 0);
  EXPECT_FALSE(pc->keyboard_in_service);
  EXPECT_EQ(InPortWord(*pc, 0x60), uint16_t(pc->keyboard.port_b << 8 | KeyA));

  // DOS sets and gets the vector.
  CallDosSetVector(*pc, 9, RecordingRoutine);
  EXPECT_EQ(CallDosGetVector(*pc, 9), RecordingRoutine);

  received.clear();
  PcFeedScanCode(*pc, ScanUp);  // interrupts enabled: at once, then the code it fed
  EXPECT_EQ(received, (std::vector<uint8_t>{ScanUp, KeyW}));

  received.clear();
  DisableInterrupts(*pc);
  PcFeedScanCode(*pc, ScanExtendedPrefix);
  PcFeedScanCode(*pc, ScanLeft);
  EXPECT_TRUE(received.empty());  // queued while interrupts are off
  EnableInterrupts(*pc);
  // In order; the codes the routine fed queue up behind them.
  EXPECT_EQ(received, (std::vector<uint8_t>{ScanExtendedPrefix, ScanLeft, KeyW, KeyW}));
  EXPECT_TRUE(pc->interrupts_enabled);

  // A routine that sends no end of interrupt holds the line: nothing more is delivered.
  CallDosSetVector(*pc, 9, SilentRoutine);
  received.clear();
  PcFeedScanCode(*pc, ScanEscape);
  PcFeedScanCode(*pc, PcBreakCode(ScanEscape));
  EXPECT_EQ(received, (std::vector<uint8_t>{ScanEscape}));
  OutPortByte(*pc, 0x20, 0x20);
  EnableInterrupts(*pc);
  EXPECT_EQ(received, (std::vector<uint8_t>{ScanEscape, PcBreakCode(ScanEscape)}));
}

void SomeGuestRoutine(Pc&) {}

TEST(HostSide, TellsTheModeAndWhetherTheGuestHasTheKeyboard) {
  auto pc = PoweredOnPc();
  EXPECT_FALSE(PcInGraphicsMode(*pc));
  EXPECT_FALSE(PcGuestKeyboardInstalled(*pc));
  CallBiosSetVideoMode(*pc, 0x13);
  EXPECT_TRUE(PcInGraphicsMode(*pc));
  InterruptRoutine system = CallDosGetVector(*pc, 9);
  CallDosSetVector(*pc, 9, SomeGuestRoutine);
  EXPECT_TRUE(PcGuestKeyboardInstalled(*pc));
  CallDosSetVector(*pc, 9, system);
  EXPECT_FALSE(PcGuestKeyboardInstalled(*pc));
  CallBiosSetVideoMode(*pc, 0x03);
  EXPECT_FALSE(PcInGraphicsMode(*pc));
  auto before = std::chrono::steady_clock::now();
  PcPowerOn(*pc);
  EXPECT_GE(PcRetraceClockStart(*pc), before);
}

TEST(HostSide, RgbFrameIsTheFrameThroughTheSpreadPalette) {
  // Each 6-bit component v spread to 8 bits as v * 4 + v / 16: 0, 63 and the steps between.
  const std::pair<uint8_t, uint8_t> spread[] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130},
                                                {62, 251}, {63, 255}, {64, 0}, {0xFF, 255}};
  for (auto [v, wanted] : spread) EXPECT_EQ(PcSpreadDacComponent(v), wanted) << int(v);

  auto pc = PoweredOnPc();
  CallBiosSetVideoMode(*pc, 0x13);
  OutPortWord(*pc, 0x3C4, 0x0604);
  OutPortByte(*pc, 0x3C8, 7);
  for (uint8_t v : {63, 16, 70}) OutPortByte(*pc, 0x3C9, v);  // 70 shows as 6
  pc->vga.planes[2][1] = 7;  // row 0, column 6
  std::vector<uint8_t> rgb(64000 * 3, 0xEE);
  PcReadShownRgb(*pc, rgb.data());
  EXPECT_EQ(rgb[6 * 3], 255);
  EXPECT_EQ(rgb[6 * 3 + 1], 65);
  EXPECT_EQ(rgb[6 * 3 + 2], 24);
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), 64000 * 3 - 3);
}

TEST(ScanCodes, OneEntryPerKeyAndPerCode) {
  std::set<std::string> names;
  std::set<std::pair<uint8_t, bool>> codes;
  for (const PcScanKey& key : PcScanKeys) {
    EXPECT_TRUE(names.insert(key.code).second) << key.code;
    EXPECT_TRUE(codes.insert({key.make, key.extended}).second) << key.code;
    EXPECT_EQ(key.make & ScanBreakBit, 0) << key.code;
    EXPECT_NE(key.make, 0) << key.code;
    EXPECT_EQ(PcFindScanKey(key.code), &key);
  }
  EXPECT_EQ(PcFindScanKey("NoSuchKey"), nullptr);
  EXPECT_EQ(PcFindScanKey(""), nullptr);
  // The viewer's keys, and the keypad and arrow keys that share codes.
  const struct {
    const char* code;
    uint8_t make;
    bool extended;
  } keys[] = {{"Escape", 0x01, false}, {"Space", 0x39, false},   {"ArrowUp", 0x48, true},
              {"Numpad8", 0x48, false}, {"ArrowDown", 0x50, true}, {"Numpad2", 0x50, false},
              {"ArrowLeft", 0x4B, true}, {"ArrowRight", 0x4D, true}, {"Numpad5", 0x4C, false},
              {"ControlRight", 0x1D, true}, {"KeyA", 0x1E, false}};
  for (const auto& k : keys) {
    const PcScanKey* found = PcFindScanKey(k.code);
    ASSERT_NE(found, nullptr) << k.code;
    EXPECT_EQ(found->make, k.make) << k.code;
    EXPECT_EQ(found->extended, k.extended) << k.code;
  }
  EXPECT_EQ(PcBreakCode(ScanEscape), 0x81);
}

}  // namespace
