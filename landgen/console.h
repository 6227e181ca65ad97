// Console output of landgen: printf-style texts on standard output, each flushed at once
// when standard output is a terminal, so a WAIT box shows for as long as its step runs.
#pragma once

#include <string>
#include <string_view>

// Prints a formatted text on standard output.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a text unchanged (no format conversions) on standard output.
void PutConsole(const char* text);


// A name as the console shows it: on a terminal each control byte, or byte that is not part
// of well-formed UTF-8, is one '?' (so a field keeps its width and the name cannot send
// escape sequences); to a file or a pipe the bytes as given. Never fails.
std::string ShownOnConsole(std::string_view name);
