// Work spread over the machine's cores: a job cut into numbered parts that threads take in
// turn. The parts must not depend on each other.
#pragma once

#include <cstddef>
#include <functional>

// Threads used for a job: the count set by SetThreadCount, or the machine's cores.
unsigned ThreadCount();

// Sets the threads of every job from now on; 0 gives back the machine's cores. Set it
// before any job runs (not while one does).
void SetThreadCount(unsigned count);

// Runs work(part) for every part from 0 to parts - 1 and returns when all are done. An
// exception thrown by a part (not enough memory) is thrown again here, after the others end.
void RunParts(size_t parts, const std::function<void(size_t part)>& work);

// Cuts [0, count) into about ThreadCount() * 4 pieces of at least min_piece each and runs
// work(begin, end) for each.
void RunRanges(size_t count, size_t min_piece,
               const std::function<void(size_t begin, size_t end)>& work);

// Making in parallel and writing in order is common/in_order.h's MakeInOrder.
