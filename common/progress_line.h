// The one progress line of the programs: on standard error, only when it is a terminal,
// drawn once a step has run for a second, repainted in place at most once per repaint
// interval, erased when the step ends (or from a signal handler). Nothing of it ever goes
// to standard output. The programs choose the text and when to offer it.
//
// It stands in one of two places:
//   - AfterText: after what is already on the line (landgen's WAIT box), drawn with
//     backspaces and blanks only, so it works on any terminal and never moves left of where
//     it began; every text is padded (or cut) to the same width, so a repaint covers exactly
//     the columns drawn before;
//   - OwnLine: a line of its own, begun with a carriage return and cleared to its end.
// One line at a time, from one thread at a time.
#pragma once

#include <chrono>
#include <string_view>

enum class ProgressPlace { AfterText, OwnLine };

// Whether standard error is a terminal (the line is never drawn otherwise).
bool ProgressTerminal();

// Begins a step's line (ending one that is drawn). width: the columns of an AfterText line
// (at most 64). Never fails.
void BeginProgressLine(ProgressPlace place, int width, std::chrono::milliseconds repaint);

// Whether the line is due to be drawn now: a step is under way, a second has passed since
// it began, and the repaint interval since the last draw.
bool ProgressLineDue();

// Draws or repaints the line with text.
void DrawProgressLine(std::string_view text);

// Erases the line, if it is drawn, and ends it until the next BeginProgressLine.
void EndProgressLine();

// Erases the line from a signal handler (async-signal-safe).
void EraseProgressLineFromSignal();
