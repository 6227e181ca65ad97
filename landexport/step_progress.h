// landexport's progress display (common/progress_line.h, a line of its own on standard
// error): shown only when standard error is a terminal and the run has taken more than a
// second, redrawn in place ten times a second and cleared at the end.
#pragma once

#include <cstdint>
#include <string>

// Starts the display (a thread that wakes ten times a second), if standard error is a terminal.
void StartProgress();

// Names the step now under way ("reading FRACTAL.ASC") and how many units it has; with
// units, the line shows the share done and, after a second, the time left at the pace so far.
void SetProgressStep(const std::string& what, uint64_t total);

// Counts units of the step as done; safe from any thread.
void AddProgress(uint64_t done);

// Has listen(done, total) called with the step's count each time units are counted (from
// the counting thread), for a caller with no terminal to show the line on (the page's
// worker); nullptr stops it.
void SetProgressListener(void (*listen)(uint64_t done, uint64_t total));

// Stops the display and clears its line.
void StopProgress();
