// Names and arguments printed on a terminal or copied into a header line cannot carry
// control bytes or broken UTF-8 there; readable UTF-8 stays readable.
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
      {"readable UTF-8 whose last byte lies in 80-9F", "\xc5\x9bnieg", "\xc5\x9bnieg"},
      {"three- and four-byte characters", "\xe2\x82\xac \xf0\x9f\x8f\x94", "\xe2\x82\xac \xf0\x9f\x8f\x94"},
      {"CSI as a bare byte", "a\x9b" "2Jb", "a\\x9b2Jb"},
      {"CSI written as UTF-8", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
      {"the first and last C1 controls in UTF-8", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"no-break space, the first character after C1, stays", "\xc2\xa0", "\xc2\xa0"},
      {"a stray continuation byte", "a\xa9" "b", "a\\xa9b"},
      {"a character cut at the end", "ab\xc5", "ab\\xc5"},
      {"a lead byte followed by a letter", "\xe2\x82" "x", "\\xe2\\x82x"},
      {"a slash written long", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"bytes that never start a character", "\xff\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.what;
}

// A file's name written where another program opens it keeps its backslashes, so that it
// still names the file; only the unsafe bytes are escaped.
TEST(EscapeControlBytesKeepingBackslash, OnlyUnsafeBytesAreWrittenAsHex) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"the backslash stays", "back\\slash.mtl", "back\\slash.mtl"},
      {"a backslash before an x stays too", "a\\x0d.mtl", "a\\x0d.mtl"},
      {"line ends and escapes are escaped", "a\r\n\x1b[2J.mtl", "a\\x0d\\x0a\\x1b[2J.mtl"},
      {"C1 and broken UTF-8 are escaped", "\xc2\x9b\xff", "\\xc2\\x9b\\xff"},
      {"readable UTF-8 stays", "\xc5\x9bnieg.mtl", "\xc5\x9bnieg.mtl"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytesKeepingBackslash(c.text), c.shown) << c.what;
}

// In a field of fixed width each unsafe byte becomes one '?', so the width stays.
TEST(MaskControlBytes, EachUnsafeByteIsOneQuestionMark) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text stays", "FRACTAL.ASC", "FRACTAL.ASC"},
      {"an escape sequence and a line end", "a\x1b]0;T\x07\r\n", "a?]0;T???"},
      {"the backslash stays", "a\\b", "a\\b"},
      {"readable UTF-8 stays", "\xc3\xa9\xc5\x9b", "\xc3\xa9\xc5\x9b"},
      {"C1 in UTF-8 and bare", "\xc2\x9b\x9b", "???"},
      {"a character cut at the start", "\x9bnieg", "?nieg"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskControlBytes(c.text), c.shown) << c.what;
}

}  // namespace
