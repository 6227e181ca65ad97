#include "terminal_text.h"

std::string EscapeControlBytes(std::string_view text) {
  static const char Hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '\\') {
      shown += "\\x";
      shown += Hex[b >> 4];
      shown += Hex[b & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}
