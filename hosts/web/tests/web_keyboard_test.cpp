// The page's key events to set-1 bytes through the shared table.
#include <gtest/gtest.h>

#include <vector>

#include "web_keyboard.h"

namespace {

// Feeds key names through the down, up and release-all translations and compares the bytes each
// call leaves with the expected make and break codes. Bytes copies just the first count entries,
// as ints, so whole sequences can be compared at once. One WebHeldKeys goes through all calls of a
// sequence, because what a release sends depends on the presses before it.
std::vector<int> Bytes(const WebScanBytes& b) { return std::vector<int>(b.bytes, b.bytes + b.count); }

TEST(WebKeyboard, PressRepeatAndReleaseGiveSetOneBytes) {
  struct Case {
    const char* code;
    std::vector<int> make, brk;
  };
  // A break code is the make code plus 0x80, with any 0xE0 prefix unchanged: 0x48 becomes 0xC8.
  const Case cases[] = {
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},   // a grey key: prefixed
      {"Numpad8", {0x48}, {0xC8}},               // the keypad key beside it: not
      {"Numpad5", {0x4C}, {0xCC}},
      {"Space", {0x39}, {0xB9}},
      {"Escape", {0x01}, {0x81}},
      {"ArrowLeft", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"KeyA", {0x1E}, {0x9E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WebHeldKeys keys{};
    WebScanBytes b{};
    TranslateWebKeyDown(keys, c.code, b);
    EXPECT_EQ(Bytes(b), c.make);
    TranslateWebKeyDown(keys, c.code, b);  // auto-repeat: the make code again
    EXPECT_EQ(Bytes(b), c.make);
    TranslateWebKeyUp(keys, c.code, b);
    EXPECT_EQ(Bytes(b), c.brk);
    TranslateWebKeyUp(keys, c.code, b);  // not held any more: nothing
    EXPECT_EQ(b.count, 0);
  }
}

TEST(WebKeyboard, UnknownCodesSendNothingAndFocusLossLetsGoOfEveryHeldKeyOnce) {
  WebHeldKeys keys{};
  WebScanBytes b{};
  for (const char* code : {"Pause", "PrintScreen", "", "Unidentified"}) {
    TranslateWebKeyDown(keys, code, b);
    EXPECT_EQ(b.count, 0) << code;
  }
  TranslateWebKeyDown(keys, "ArrowUp", b);
  TranslateWebKeyDown(keys, "Space", b);
  TranslateWebKeyDown(keys, "ArrowRight", b);
  TranslateWebKeyUp(keys, "Space", b);
  ReleaseWebHeldKeys(keys, b);
  // Space was let go already, so only the two arrows are released, each with its prefix.
  EXPECT_EQ(Bytes(b), (std::vector<int>{0xE0, 0xC8, 0xE0, 0xCD}));
  ReleaseWebHeldKeys(keys, b);
  EXPECT_EQ(b.count, 0);
}

}  // namespace
