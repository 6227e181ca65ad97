#include "console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace {

bool StandardOutputIsTerminal() {
  static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
  return is_terminal;
}

void FlushWhenTerminal() {
  if (StandardOutputIsTerminal()) std::fflush(stdout);
}

}  // namespace

void PrintConsole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  FlushWhenTerminal();
}

void PutConsole(const char* text) {
  std::fputs(text, stdout);
  FlushWhenTerminal();
}

std::string EscapeForStandardError(std::string_view text) {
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
