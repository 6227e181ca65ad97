// The progress display of a long write (common/progress_line.h): one line on standard
// error, only when it is a terminal, showing the share of the step done, the bytes written to the file and the rate.
// It appears once a step has run for about a second and is repainted in place.
//
// When standard output is the same terminal, the display stands right after the step's
// WAIT box (column 43) and is erased (exactly the columns it drew) before the box is
// repainted; when the line is too narrow for that, none is shown. Nothing of it ever goes
// to standard output.
#pragma once

#include <cstdint>

// A step's write begins, with `bytes` already in the file.
void BeginProgress(uint64_t bytes);

// done of total parts of the step are written, and bytes in all to the file so far; draws
// or repaints the display when it is due.
void ShowProgress(uint64_t done, uint64_t total, uint64_t bytes);

// Erases the display, if one is drawn, and ends it until the next BeginProgress. Called at
// the end of a step and before anything else is written to standard error.
void EndProgress();

// Erases the display from a signal handler (async-signal-safe).
void EraseProgressFromSignal();
