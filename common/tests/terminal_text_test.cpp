// Names and arguments printed on standard error cannot reach the terminal as control bytes.
#include <gtest/gtest.h>

#include <string>

#include "terminal_text.h"

namespace {

TEST(EscapeControlBytes, ControlBytesDeleteAndBackslashAreWrittenAsHex) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text stays", "FRACTAL.ASC", "FRACTAL.ASC"},
      {"an escape sequence", "a\x1b[31mb", "a\\x1b[31mb"},
      {"line ends and tabs", "a\r\n\tb", "a\\x0d\\x0a\\x09b"},
      {"delete", "a\x7f", "a\\x7f"},
      {"the backslash itself, so the result reads back one way", "a\\b", "a\\x5cb"},
      {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
      {"bytes above 0x7F stay (UTF-8 names)", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.what;
}

}  // namespace
