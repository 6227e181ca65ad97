// Console output of landgen: printf-style texts on standard output, each flushed at once
// when standard output is a terminal, so a WAIT box shows for as long as its step runs.
#pragma once

// Prints a formatted text on standard output.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a text unchanged (no format conversions) on standard output.
void PutConsole(const char* text);

