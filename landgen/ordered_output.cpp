// Ordered output: the chunks of a section formatted on several threads and written in
// order from the calling thread, with a bounded number of chunks held at any time.
#include "ordered_output.h"
#include "terminal_text.h"

#include "console.h"
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Writes all of data; on failure reports it once and marks the output failed. The file's
// blocks are reserved ahead of the bytes (output_target.h).
bool WriteAll(OrderedOutput* out, const char* data, std::size_t size) {
  if (out->failed) return false;
  ReserveOutputSpace(out->target, out->written + size);
  while (size > 0) {
    ssize_t done = ::write(out->target.fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      ReportOutputError(out, errno);
      out->failed = true;
      return false;
    }
    if (done == 0) {
      ReportOutputError(out, EIO);
      out->failed = true;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    out->written += static_cast<uint64_t>(done);
  }
  return true;
}

bool WritePending(OrderedOutput* out) {
  if (out->pending.empty()) return !out->failed;
  bool ok = WriteAll(out, out->pending.data(), out->pending.size());
  out->pending.clear();
  return ok;
}

// The output's chunk buffers, at least `count` of them.
void KeepBuffers(OrderedOutput* out, std::size_t count) {
  if (out->buffers.size() < count) out->buffers.resize(count);
}

// Formats and writes chunks 0 to count - 1 on the calling thread alone. Gives 0, or 1 when
// a write failed.
int WriteSectionInline(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  KeepBuffers(out, 1);
  TextBuffer& buffer = out->buffers[0];
  for (uint64_t chunk = 0; chunk < count; ++chunk) {
    buffer.used = 0;
    format(chunk, buffer);
    if (!WriteAll(out, buffer.Text(), buffer.used)) return 1;
    ShowProgress(chunk + 1, count, out->written);
  }
  return 0;
}

constexpr uint64_t NoChunk = UINT64_MAX;

using Clock = std::chrono::steady_clock;

// One of the bounded buffers between the formatting threads and the writing thread.
struct Slot {
  TextBuffer* buffer = nullptr;
  std::atomic<uint64_t> chunk{NoChunk};  // the chunk formatted and waiting in it
};

// The hand-over between the formatting threads and the writing thread. Chunk c is formatted
// into slot c % slot_count, once chunk c - slot_count has been written out of it, so at most
// slot_count chunks are held at any time.
//
// The writer wakes nobody: on this kind of machine (a virtual one) each wake-up cost the
// writing thread 0.1 to 0.25 ms, a fifth of the time of writing a chunk, and the writer is
// what limits the whole. A formatter that is ahead sleeps instead for about as long as
// the writer takes to reach its slot (the writer's recent time per chunk, times the chunks
// still before it) and looks again. Only the writer, when it has caught up with the
// formatters, waits on a condition and is woken by the chunk it waits for.
struct SectionQueue {
  explicit SectionQueue(std::size_t count) : slots(count), slot_count(count) {}
  std::vector<Slot> slots;
  const uint64_t slot_count;
  std::atomic<uint64_t> written{0};    // chunks written so far
  std::atomic<uint64_t> next{0};       // the next chunk to format
  std::atomic<bool> stop{false};       // a write failed: formatters give up
  std::atomic<bool> out_of_memory{false};  // a formatter could not grow its buffer
  std::atomic<int64_t> chunk_time_ns{100000};  // the writer's recent time per chunk
  std::mutex lock;                     // guards writer_waiting, with chunk_ready
  std::condition_variable chunk_ready;
  bool writer_waiting = false;
};

// Sleeps until chunk's slot has been written out; false when the section was stopped.
bool WaitForSlot(SectionQueue& q, uint64_t chunk) {
  constexpr int64_t ShortestNs = 20000;
  constexpr int64_t LongestNs = 4000000;
  for (;;) {
    if (q.stop.load(std::memory_order_acquire)) return false;
    const uint64_t written = q.written.load(std::memory_order_acquire);
    if (written + q.slot_count > chunk) return true;
    const uint64_t before = chunk + 1 - (written + q.slot_count);
    int64_t ns = static_cast<int64_t>(before) * q.chunk_time_ns.load(std::memory_order_relaxed);
    if (ns < ShortestNs) ns = ShortestNs;
    if (ns > LongestNs) ns = LongestNs;
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
}

// Hands a formatted chunk (or the lack of memory for it) to the writer, waking it when it
// waits.
void HandOver(SectionQueue& q, Slot& slot, uint64_t chunk, bool formatted) {
  if (formatted) {
    slot.chunk.store(chunk, std::memory_order_release);
  } else {
    q.out_of_memory.store(true, std::memory_order_release);
  }
  bool waiting;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    waiting = q.writer_waiting;
  }
  if (waiting) q.chunk_ready.notify_one();
}

void FormatChunks(SectionQueue& q, uint64_t count, const FormatChunk& format) {
  for (;;) {
    const uint64_t chunk = q.next.fetch_add(1);
    if (chunk >= count) return;
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    if (!WaitForSlot(q, chunk)) return;
    slot.buffer->used = 0;
    bool formatted = true;
    try {
      format(chunk, *slot.buffer);
    } catch (const std::bad_alloc&) {
      formatted = false;
    }
    HandOver(q, slot, chunk, formatted);
    if (!formatted) return;
  }
}

// Waits until chunk is in its slot; false when a formatter ran out of memory instead.
bool AwaitChunk(SectionQueue& q, const Slot& slot, uint64_t chunk) {
  const auto ready = [&] {
    return slot.chunk.load(std::memory_order_acquire) == chunk ||
           q.out_of_memory.load(std::memory_order_acquire);
  };
  if (!ready()) {
    std::unique_lock<std::mutex> hold(q.lock);
    q.writer_waiting = true;
    q.chunk_ready.wait(hold, ready);
    q.writer_waiting = false;
  }
  return slot.chunk.load(std::memory_order_acquire) == chunk;
}

}  // namespace

void TextBuffer::Grow(std::size_t count) {
  std::size_t grown = size == 0 ? ChunkBufferBytes : size * 2;
  if (grown < used + count) grown = used + count;
  std::unique_ptr<char[]> larger(new char[grown]);
  if (used > 0) std::memcpy(larger.get(), bytes.get(), used);
  bytes = std::move(larger);
  size = grown;
}

OrderedOutput* OpenOrderedOutput(const std::string& name, unsigned threads) {
  OrderedOutput* out = nullptr;
  try {
    out = new OrderedOutput;
    out->shown_name = EscapeControlBytes(name);
  } catch (const std::bad_alloc&) {
    delete out;
    std::fprintf(stderr, "landgen: out of memory while writing %s\n",
                 EscapeControlBytes(name).c_str());
    return nullptr;
  }
  out->threads = threads;
  if (!OpenOutputTarget(name, out->target)) {
    ReportOutputError(out, errno);
    delete out;
    return nullptr;
  }
  return out;
}

namespace {

int WriteSectionOnThreads(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  if (!WritePending(out)) return 1;
  uint64_t threads = out->threads;
  if (threads > count) threads = count;
  if (threads <= 1) return WriteSectionInline(out, count, format);

  SectionQueue q(static_cast<std::size_t>(2 * threads));
  KeepBuffers(out, q.slots.size());
  for (std::size_t i = 0; i < q.slots.size(); ++i) q.slots[i].buffer = &out->buffers[i];
  std::vector<std::thread> formatters;
  formatters.reserve(static_cast<std::size_t>(threads));
  try {
    for (uint64_t t = 0; t < threads; ++t)
      formatters.emplace_back([&] { FormatChunks(q, count, format); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those that started do the work.
  } catch (const std::bad_alloc&) {
  }
  if (formatters.empty()) return WriteSectionInline(out, count, format);

  bool ok = true;
  int64_t chunk_time_ns = q.chunk_time_ns.load(std::memory_order_relaxed);
  for (uint64_t chunk = 0; chunk < count && ok; ++chunk) {
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    if (!AwaitChunk(q, slot, chunk)) {
      ReportOutOfMemory(out);
      ok = false;
    }
    const Clock::time_point start = Clock::now();
    if (ok) ok = WriteAll(out, slot.buffer->Text(), slot.buffer->used);
    if (ok) ShowProgress(chunk + 1, count, out->written);
    // A running mean over the last few chunks of the time each took to write.
    const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    chunk_time_ns += (took - chunk_time_ns) / 8;
    q.chunk_time_ns.store(chunk_time_ns, std::memory_order_relaxed);
    if (!ok) q.stop.store(true, std::memory_order_release);
    q.written.store(chunk + 1, std::memory_order_release);
  }
  for (std::thread& t : formatters) t.join();
  return ok ? 0 : 1;
}

}  // namespace

int WriteSection(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  BeginProgress(out->written);
  int status;
  try {
    status = WriteSectionOnThreads(out, count, format);
  } catch (const std::bad_alloc&) {
    // Only on the calling thread alone: the formatters' own shortages are handed over.
    ReportOutOfMemory(out);
    status = 1;
  }
  EndProgress();
  return status;
}

int CloseOrderedOutput(OrderedOutput* out) {
  if (!WritePending(out)) {
    AbandonOrderedOutput(out);
    return 1;
  }
  int status = 0;
  if (!CommitOutputTarget(out->target)) {
    ReportOutputError(out, errno);
    status = 1;
  }
  delete out;
  return status;
}

void AbandonOrderedOutput(OrderedOutput* out) {
  AbandonOutputTarget(out->target);
  delete out;
}

void ReportOutputError(OrderedOutput* out, int error) {
  EndProgress();
  std::fprintf(stderr, "landgen: %s: %s\n", out->shown_name.c_str(), std::strerror(error));
}

void ReportOutOfMemory(OrderedOutput* out) {
  EndProgress();
  out->failed = true;
  std::fprintf(stderr, "landgen: out of memory while writing %s\n", out->shown_name.c_str());
}

// Lines per chunk: enough chunks for every thread even on small grids, and chunks of about
// a megabyte of text at most, so the buffers stay small. On big grids that size wrote
// fastest: half as big costs more hand-overs between the threads, twice as big makes the
// kernel's copy into the file slower.
uint64_t ChunkLength(uint64_t lines, uint64_t most) {
  uint64_t length = lines / 64;
  if (length < 64) length = 64;
  if (length > most) length = most;
  return length;
}

uint64_t ChunkCount(uint64_t lines, uint64_t length) { return (lines + length - 1) / length; }

LineRange ChunkLines(uint64_t chunk, uint64_t length, uint64_t lines) {
  const uint64_t first = chunk * length;
  const uint64_t last = first + length < lines ? first + length : lines;
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}
