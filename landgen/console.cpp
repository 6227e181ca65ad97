/*
 * Sends console texts through stdio's buffered standard output; one terminal test decides both
 * flushing and name masking.
 */
#include "console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "terminal_text.h"

namespace {

bool StandardOutputIsTerminal() {
  // Tested at the first call only; later redirection does not change the answer.
  static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
  return is_terminal;
}

void FlushWhenTerminal() {
  // Line buffering would otherwise hold back a WAIT box, which has no line end.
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

std::string ShownOnConsole(std::string_view name) {
  if (StandardOutputIsTerminal()) return MaskControlBytes(name);
  return std::string(name);
}
