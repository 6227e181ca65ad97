// Work shared out over threads, for terrain synthesis.
#pragma once

#include <functional>

// Runs work on the calling thread and at the same time on up to threads - 1 more, and
// returns when every run has returned. Threads that cannot be started are done without, so
// work must share itself out (each run takes its pieces from a shared counter until none is
// left) and must not depend on how many runs there are. Gives the number of runs.
unsigned RunOnThreads(unsigned threads, const std::function<void()>& work);
