#include "terminal_text.h"

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the safe character that starts at text[at], or 0 when the byte there is
// unsafe (a control, or not the start of a well-formed UTF-8 character).
std::size_t SafeCharacterLength(std::string_view text, std::size_t at) {
  const unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x20 || b == 0x7F) return 0;
  if (b < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    if (b == 0xC2) low = 0xA0;  // C2 80 to C2 9F are the C1 controls
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // shorter forms written long
    if (b == 0xED) high = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // shorter forms written long
    if (b == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte on its own, C0, C1, or F5 to FF
  }
  if (text.size() - at < length) return 0;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  return length;
}

// The text with each unsafe byte, and the backslash when asked, written as \xNN.
std::string EscapeUnsafe(std::string_view text, bool escape_backslash) {
  static const char Hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SafeCharacterLength(text, at);
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (length == 0 || (escape_backslash && b == '\\')) {
      shown += "\\x";
      shown += Hex[b >> 4];
      shown += Hex[b & 15];
      ++at;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) { return EscapeUnsafe(text, true); }

std::string EscapeControlBytesKeepingBackslash(std::string_view text) { return EscapeUnsafe(text, false); }

std::string MaskControlBytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SafeCharacterLength(text, at);
    if (length == 0) {
      shown += '?';
      ++at;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}
