// Ordered output: the chunks of a section formatted on several threads and written in
// order from the calling thread, with a bounded number of chunks held at any time.
#include "ordered_output.h"

#include "console.h"
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Writes all of data; on failure reports it once and marks the output failed.
bool WriteAll(OrderedOutput* out, const char* data, std::size_t size) {
  if (out->failed) return false;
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

// Formats and writes chunks 0 to count - 1 on the calling thread alone. Gives 0, or 1 when
// a write failed.
int WriteSectionInline(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  TextBuffer buffer;
  for (uint64_t chunk = 0; chunk < count; ++chunk) {
    buffer.used = 0;
    format(chunk, buffer);
    if (!WriteAll(out, buffer.bytes.data(), buffer.used)) return 1;
    ShowProgress(chunk + 1, count, out->written);
  }
  return 0;
}

constexpr uint64_t NoChunk = UINT64_MAX;

// One of the bounded buffers between the formatting threads and the writing thread.
struct Slot {
  TextBuffer buffer;
  uint64_t chunk = NoChunk;          // the chunk formatted and waiting in it
  std::condition_variable freed;     // formatters waiting for this slot wait on it
};

// The hand-over between the formatting threads and the writing thread. Chunk c is formatted
// into slot c % slot_count, once chunk c - slot_count has been written out of it, so at most
// slot_count chunks are held at any time. Each wait has its own condition, so a finished
// chunk wakes only the thread that needs it.
struct SectionQueue {
  explicit SectionQueue(std::size_t count) : slots(count), slot_count(count) {}
  std::mutex lock;
  std::vector<Slot> slots;
  const uint64_t slot_count;
  std::condition_variable chunk_ready;  // the writer waits on it for chunk `written`
  uint64_t written = 0;                 // chunks written so far
  std::atomic<uint64_t> next{0};        // the next chunk to format
  bool stop = false;                    // a write failed: formatters give up
  bool out_of_memory = false;           // a formatter could not grow its buffer
};

void FormatChunks(SectionQueue& q, uint64_t count, const FormatChunk& format) {
  for (;;) {
    const uint64_t chunk = q.next.fetch_add(1);
    if (chunk >= count) return;
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    {
      std::unique_lock<std::mutex> hold(q.lock);
      slot.freed.wait(hold, [&] { return q.stop || q.written + q.slot_count > chunk; });
      if (q.stop) return;
    }
    slot.buffer.used = 0;
    bool formatted = true;
    try {
      format(chunk, slot.buffer);
    } catch (const std::bad_alloc&) {
      formatted = false;
    }
    bool wanted;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (formatted) {
        slot.chunk = chunk;
      } else {
        q.out_of_memory = true;
      }
      wanted = !formatted || q.written == chunk;
    }
    if (wanted) q.chunk_ready.notify_one();
    if (!formatted) return;
  }
}

}  // namespace

OrderedOutput* OpenOrderedOutput(const std::string& name, unsigned threads) {
  OrderedOutput* out = nullptr;
  try {
    out = new OrderedOutput;
    out->shown_name = EscapeForStandardError(name);
  } catch (const std::bad_alloc&) {
    delete out;
    std::fprintf(stderr, "landgen: out of memory while writing %s\n",
                 EscapeForStandardError(name).c_str());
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
  for (uint64_t chunk = 0; chunk < count && ok; ++chunk) {
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    {
      std::unique_lock<std::mutex> hold(q.lock);
      q.chunk_ready.wait(hold, [&] { return slot.chunk == chunk || q.out_of_memory; });
      if (slot.chunk != chunk) {
        ReportOutOfMemory(out);
        ok = false;
      }
    }
    if (ok) ok = WriteAll(out, slot.buffer.bytes.data(), slot.buffer.used);
    if (ok) ShowProgress(chunk + 1, count, out->written);
    {
      std::lock_guard<std::mutex> hold(q.lock);
      q.written = chunk + 1;
      if (!ok) q.stop = true;
    }
    if (ok) {
      slot.freed.notify_all();  // the formatter of chunk + slot_count, if it is waiting
    } else {
      for (Slot& s : q.slots) s.freed.notify_all();
    }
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
