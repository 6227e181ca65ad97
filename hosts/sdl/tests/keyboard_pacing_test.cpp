// Key events to set-1 bytes, letting go on focus loss, and the picture's place in the
// window.
#include <gtest/gtest.h>

#include <vector>

#include "letterbox.h"
#include "pc_scan_codes.h"
#include "sdl_keyboard.h"

namespace {

std::vector<int> Bytes(const ScanBytes& b) { return std::vector<int>(b.bytes, b.bytes + b.count); }

struct KeyCase {
  SDL_Scancode key;
  std::vector<int> make;   // bytes of the press
  std::vector<int> brk;    // bytes of the release
};

TEST(WindowKeyboard, PressAndReleaseGiveSetOneBytes) {
  const int prefix = ScanExtendedPrefix;
  auto plain = [](uint8_t make) { return KeyCase{SDL_SCANCODE_UNKNOWN, {make}, {PcBreakCode(make)}}; };
  auto grey = [&](uint8_t make) { return KeyCase{SDL_SCANCODE_UNKNOWN, {prefix, make}, {prefix, PcBreakCode(make)}}; };
  auto with = [](SDL_Scancode key, KeyCase c) {
    c.key = key;
    return c;
  };
  const KeyCase cases[] = {
      with(SDL_SCANCODE_ESCAPE, plain(ScanEscape)),
      with(SDL_SCANCODE_SPACE, plain(ScanSpace)),
      with(SDL_SCANCODE_KP_5, plain(ScanKeypad5)),
      // The keypad arrows come bare, the grey ones after 0xE0, with the same code.
      with(SDL_SCANCODE_KP_8, plain(ScanUp)),
      with(SDL_SCANCODE_KP_2, plain(ScanDown)),
      with(SDL_SCANCODE_KP_4, plain(ScanLeft)),
      with(SDL_SCANCODE_KP_6, plain(ScanRight)),
      with(SDL_SCANCODE_UP, grey(ScanUp)),
      with(SDL_SCANCODE_DOWN, grey(ScanDown)),
      with(SDL_SCANCODE_LEFT, grey(ScanLeft)),
      with(SDL_SCANCODE_RIGHT, grey(ScanRight)),
      with(SDL_SCANCODE_KP_ENTER, grey(PcFindScanKey("Enter")->make)),
      with(SDL_SCANCODE_RCTRL, grey(PcFindScanKey("ControlLeft")->make)),
      with(SDL_SCANCODE_A, plain(PcFindScanKey("KeyA")->make)),
      with(SDL_SCANCODE_F12, plain(PcFindScanKey("F12")->make)),
      // Keys without a plain code give nothing.
      {SDL_SCANCODE_PAUSE, {}, {}},
      {SDL_SCANCODE_PRINTSCREEN, {}, {}},
      {SDL_SCANCODE_UNKNOWN, {}, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "SDL scancode " << int(c.key));
    static HeldKeys keys;
    keys = HeldKeys{};
    ScanBytes down{}, up{};
    TranslateKeyDown(keys, c.key, down);
    TranslateKeyUp(keys, c.key, up);
    EXPECT_EQ(Bytes(down), c.make);
    EXPECT_EQ(Bytes(up), c.brk);
  }
}

TEST(WindowKeyboard, RepeatsAreMakesAndOnlyHeldKeysBreak) {
  static HeldKeys keys;
  keys = HeldKeys{};
  ScanBytes b{};
  TranslateKeyUp(keys, SDL_SCANCODE_SPACE, b);  // never pressed: no break
  TranslateKeyDown(keys, SDL_SCANCODE_UP, b);
  TranslateKeyDown(keys, SDL_SCANCODE_UP, b);   // auto-repeat
  TranslateKeyUp(keys, SDL_SCANCODE_UP, b);
  TranslateKeyUp(keys, SDL_SCANCODE_UP, b);     // already up: nothing more
  const int up_break = PcBreakCode(ScanUp);
  EXPECT_EQ(Bytes(b), (std::vector<int>{ScanExtendedPrefix, ScanUp, ScanExtendedPrefix, ScanUp,
                                        ScanExtendedPrefix, up_break}));
}

TEST(WindowKeyboard, FocusLossLetsGoOfEveryHeldKeyOnce) {
  static HeldKeys keys;
  keys = HeldKeys{};
  ScanBytes b{};
  TranslateKeyDown(keys, SDL_SCANCODE_SPACE, b);
  TranslateKeyDown(keys, SDL_SCANCODE_UP, b);
  TranslateKeyDown(keys, SDL_SCANCODE_KP_5, b);
  TranslateKeyUp(keys, SDL_SCANCODE_KP_5, b);
  b = ScanBytes{};
  ReleaseHeldKeys(keys, b);
  EXPECT_EQ(Bytes(b), (std::vector<int>{PcBreakCode(ScanSpace), ScanExtendedPrefix,
                                        PcBreakCode(ScanUp)}));  // Space, then Up
  b = ScanBytes{};
  ReleaseHeldKeys(keys, b);   // nothing is held any more
  TranslateKeyUp(keys, SDL_SCANCODE_UP, b);
  EXPECT_EQ(b.count, 0);
}

TEST(WindowPicture, FillsTheWindowAtFourToThreeWithBarsAround) {
  struct Case {
    int width, height;
    PictureArea area;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},      // the window as opened
      {320, 240, {0, 0, 320, 240}},
      {1280, 720, {160, 0, 960, 720}},   // bars left and right
      {960, 1000, {0, 140, 960, 720}},   // bars above and below
      {1001, 750, {0, 0, 1000, 750}},    // rounds down, never spills over
      {101, 75, {0, 0, 100, 75}},
      {5, 3, {0, 0, 4, 3}},
      {0, 720, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PictureArea a = FitPicture(c.width, c.height);
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.width, a.height}),
              std::vector<int>({c.area.x, c.area.y, c.area.width, c.area.height}))
        << c.width << " x " << c.height;
  }
}

}  // namespace
