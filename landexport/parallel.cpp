#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
std::atomic<unsigned> SetCount{0};

// Starts up to count threads running body; a thread that cannot start (no memory, a limit
// on processes) ends the starting, and the work goes on with those that did.
void StartThreads(std::vector<std::thread>& threads, size_t count, const std::function<void()>& body) {
  try {
    for (size_t i = 0; i < count; ++i) threads.emplace_back(body);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

unsigned ThreadCount() {
  if (unsigned set = SetCount.load(std::memory_order_relaxed)) return set;
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

void SetThreadCount(unsigned count) { SetCount.store(count, std::memory_order_relaxed); }

void RunParts(size_t parts, const std::function<void(size_t part)>& work) {
  if (parts == 0) return;
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto take_parts = [&] {
    for (size_t part; (part = next.fetch_add(1)) < parts;) {
      try {
        work(part);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
        next = parts;  // the other threads stop at their next part
      }
    }
  };
  size_t helpers = std::min<size_t>(ThreadCount(), parts) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  StartThreads(threads, helpers, take_parts);
  take_parts();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

void RunRanges(size_t count, size_t min_piece,
               const std::function<void(size_t begin, size_t end)>& work) {
  if (count == 0) return;
  size_t piece = std::max<size_t>(min_piece, count / (size_t{ThreadCount()} * 4) + 1);
  size_t parts = (count + piece - 1) / piece;
  RunParts(parts, [&](size_t part) {
    size_t begin = part * piece;
    work(begin, std::min(count, begin + piece));
  });
}

bool MakeInOrder(size_t count, const std::function<void(size_t piece, std::string& bytes)>& make,
                 const std::function<bool(const std::string& bytes)>& write) {
  if (count == 0) return true;
  const size_t makers = std::min<size_t>(ThreadCount(), count);
  const size_t slots = makers * 2;
  // Piece p is made into slot p % slots once piece p - slots is written. Each slot has its
  // own wake-up, so a finished piece wakes only who waits for it.
  struct Slot {
    std::string bytes;
    size_t piece = SIZE_MAX;  // the piece the bytes are, once made
    std::condition_variable made, freed;
  };
  std::vector<Slot> slot(slots);
  std::mutex lock;
  size_t next = 0;     // the next piece to make
  size_t written = 0;  // pieces written; piece p may be made once p < written + slots
  bool stop = false;
  std::exception_ptr failure;
  auto stop_all = [&] {
    stop = true;
    for (Slot& s : slot) s.made.notify_all(), s.freed.notify_all();
  };
  auto make_pieces = [&] {
    for (;;) {
      size_t piece;
      {
        std::unique_lock<std::mutex> hold(lock);
        if (stop || next == count) return;
        piece = next++;
        slot[piece % slots].freed.wait(hold, [&] { return stop || piece < written + slots; });
        if (stop) return;
      }
      Slot& s = slot[piece % slots];
      try {
        s.bytes.clear();
        make(piece, s.bytes);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
        stop_all();
        return;
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        s.piece = piece;
      }
      s.made.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(makers);
  bool ok = true;
  try {
    StartThreads(threads, makers, make_pieces);
    if (threads.empty()) {
      // Not one thread could start: each piece is made and written here, in turn.
      std::string bytes;
      for (size_t piece = 0; piece < count && ok; ++piece) {
        bytes.clear();
        make(piece, bytes);
        ok = write(bytes);
      }
      return ok;
    }
    for (size_t piece = 0; piece < count && ok; ++piece) {
      Slot& s = slot[piece % slots];
      {
        std::unique_lock<std::mutex> hold(lock);
        s.made.wait(hold, [&] { return stop || s.piece == piece; });
        if (stop) break;
      }
      ok = write(s.bytes);
      {
        std::lock_guard<std::mutex> hold(lock);
        written = piece + 1;
      }
      s.freed.notify_all();
    }
  } catch (...) {
    std::lock_guard<std::mutex> hold(lock);
    if (!failure) failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop_all();
  }
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return ok;
}
