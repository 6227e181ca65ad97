// The keyboard routine and the Key state table.
#include <gtest/gtest.h>

#include <vector>

#include "key_state.h"
#include "viewer_fixture.h"

namespace {

TEST(KeyboardInterrupt, KeepsTheKeyStateTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> codes;
    std::vector<std::pair<int, KeyState>> expected;  // every other entry stays 0, 0
  };
  const uint8_t up_break = PcBreakCode(ScanUp), left_break = PcBreakCode(ScanLeft);
  const uint8_t escape_break = PcBreakCode(ScanEscape), space_break = PcBreakCode(ScanSpace);
  // The prefix has bit 7 set, so the routine sees a break code for entry 0xE0 - 0x80 = 0x60.
  // Clearing the down byte of a key that was never pressed leaves that entry at 0, 0.
  const uint8_t prefix = ScanExtendedPrefix;
  const Case cases[] = {
      {"make sets both bytes", {ScanUp}, {{ScanUp, {1, 1}}}},
      {"break clears down, keeps pressed", {ScanUp, up_break}, {{ScanUp, {1, 0}}}},
      {"auto-repeat changes nothing", {ScanSpace, ScanSpace, ScanSpace}, {{ScanSpace, {1, 1}}}},
      {"break of a key never pressed", {space_break}, {}},
      {"grey arrow: 0xE0 is a break of entry 0x60", {prefix, ScanLeft, prefix, left_break},
       {{ScanLeft, {1, 0}}}},
      {"pressed stays after a second press and release",
       {ScanEscape, escape_break, ScanEscape, escape_break}, {{ScanEscape, {1, 0}}}},
      {"two keys at once", {ScanUp, ScanLeft, up_break}, {{ScanUp, {1, 0}}, {ScanLeft, {1, 1}}}},
  };
  for (const Case& c : cases) {
    auto pc = FreshPc();
    SwapKeyboardVector(*pc);
    for (uint8_t code : c.codes) PcFeedScanCode(*pc, code);
    // The second swap has to happen in every case: it puts KeyboardInterrupt back as the saved
    // handler, ready for the next case to install.
    SwapKeyboardVector(*pc);
    // All 128 entries are compared, not just those listed, so a code stored under the wrong index
    // fails the case.
    for (int k = 0; k < 128; ++k) {
      KeyState want{0, 0};
      for (const auto& [entry, state] : c.expected)
        if (entry == k) want = state;
      EXPECT_EQ(KeyStateTable[k].pressed, want.pressed) << c.what << ", entry " << k;
      EXPECT_EQ(KeyStateTable[k].down, want.down) << c.what << ", entry " << k;
    }
    EXPECT_EQ(pc->system_key_codes, 0u) << c.what << ": no key reached the system";
    EXPECT_FALSE(pc->keyboard_in_service) << c.what << ": every interrupt was ended";
    // Bit 7 of port B is raised and lowered again to acknowledge a scan code; left high, it would
    // hold the keyboard off.
    EXPECT_EQ(pc->keyboard.port_b & 0x80, 0) << c.what << ": acknowledge pulse ends low";
  }
}

TEST(SwapKeyboardVector, InstallsAndTwoSwapsRestoreTheVector) {
  auto pc = FreshPc();
  // Vector 9 is the PC's keyboard interrupt. Its first value is kept here to compare with after
  // each pair of swaps.
  InterruptRoutine system = pc->vectors[9];
  SwapKeyboardVector(*pc);
  EXPECT_EQ(pc->vectors[9], KeyboardInterrupt);
  SwapKeyboardVector(*pc);
  EXPECT_EQ(pc->vectors[9], system);
  PcFeedScanCode(*pc, ScanUp);  // the system has the keyboard again
  // The one code fed after the second swap is counted by the system's handler, and the Key state
  // table does not see it.
  EXPECT_EQ(pc->system_key_codes, 1u);
  EXPECT_EQ(KeyStateTable[ScanUp].down, 0);
  // And the pair works again, as the saved handler is KeyboardInterrupt once more.
  SwapKeyboardVector(*pc);
  EXPECT_EQ(pc->vectors[9], KeyboardInterrupt);
  SwapKeyboardVector(*pc);
  EXPECT_EQ(pc->vectors[9], system);
}

}  // namespace
