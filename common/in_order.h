// Making in parallel and writing in order: pieces of an output made on several threads
// and handed, one at a time and strictly in their order, to a writer, so the bytes are the
// same whatever the number of threads.
//
// No thread is kept only for writing: whichever thread finishes the piece that is next in
// order writes it, and the pieces after it that are ready, so nobody waits to be woken for
// each piece. A thread that is too far ahead sleeps until its slot is free (woken only when
// it sleeps), instead of looking again and again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Makes pieces 0 to count - 1 with make(piece, slot) on up to `threads` threads (the
// calling one among them) and calls write(piece, slot) for each in order, never two at once;
// piece p is made in slot p % slots once piece p - slots is written, so at most `slots`
// pieces are held at a time (slots >= 1). Threads that cannot be started are done without.
// Gives false, and makes and writes no more pieces, once a write gives false. An exception
// thrown by make or write stops the rest the same way and is thrown again here, after every
// thread has ended.
bool MakeInOrder(uint64_t count, unsigned threads, std::size_t slots,
                 const std::function<void(uint64_t piece, std::size_t slot)>& make,
                 const std::function<bool(uint64_t piece, std::size_t slot)>& write);
