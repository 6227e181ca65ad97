// A progress display by steps (progress_line.h, a line of its own on standard error): the
// step under way and its share done, shown only once started and when standard error is a
// terminal and the run has taken more than a second, redrawn in place ten times a second
// and cleared at the end. Code below the programs (the scene reader) names its steps and
// counts its units here; unstarted, the counts go nowhere.
#pragma once

#include <cstdint>
#include <string>

// Starts the display (a thread that wakes ten times a second), if standard error is a
// terminal; its line begins "program: ". Without a thread for it, the run goes on without it.
void StartProgress(const char* program);

// Names the step now under way ("reading FRACTAL.ASC") and how many units it has; with
// units, the line shows the share done and, after a second, the time left at the pace so far.
void SetProgressStep(const std::string& what, uint64_t total);

// Counts units of the step as done; safe from any thread.
void AddProgress(uint64_t done);

// Has listen(done, total) called with the step's count each time units are counted (from
// the counting thread), for a caller with no terminal to show the line on (the page's
// worker); nullptr stops it.
void SetProgressListener(void (*listen)(uint64_t done, uint64_t total));

// Has begun(what, total) called each time a step is named (from the naming thread), for
// the same caller; nullptr stops it.
void SetProgressStepListener(void (*begun)(const std::string& what, uint64_t total));

// Stops the display and clears its line.
void StopProgress();
