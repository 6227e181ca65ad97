// Console output of landgen: printf-style texts on standard output, each flushed at once
// when standard output is a terminal, so a WAIT box shows for as long as its step runs.
#pragma once

#include <string>
#include <string_view>

// Prints a formatted text on standard output.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a text unchanged (no format conversions) on standard output.
void PutConsole(const char* text);

// A text (a file name) as it may be shown on standard error: bytes 0x00 to 0x1F, 0x7F and
// the backslash become \xNN (lower-case hex), so a name cannot send control sequences to
// the terminal; every other byte is kept.
std::string EscapeForStandardError(std::string_view text);
