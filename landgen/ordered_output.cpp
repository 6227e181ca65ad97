// Ordered output: the chunks of a section formatted on several threads and written in
// order, with a bounded number of chunks held at any time.
#include "ordered_output.h"
#include "terminal_text.h"

#include "console.h"
#include "in_order.h"
#include "write_progress.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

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

// Formats the chunks on the output's threads and writes them in order (common/in_order.h):
// a formatter that is ahead by all the buffers sleeps until its buffer is written out.
int WriteSectionOnThreads(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  if (!WritePending(out)) return 1;
  const unsigned threads = out->threads < 1 ? 1 : out->threads;
  const std::size_t slots = threads == 1 ? 1 : 2 * std::size_t{threads};
  KeepBuffers(out, slots);
  const bool ok = MakeInOrder(
      count, threads, slots,
      [&](uint64_t chunk, std::size_t slot) {
        TextBuffer& buffer = out->buffers[slot];
        buffer.used = 0;
        format(chunk, buffer);
      },
      [&](uint64_t chunk, std::size_t slot) {
        const TextBuffer& buffer = out->buffers[slot];
        if (!WriteAll(out, buffer.Text(), buffer.used)) return false;
        ShowProgress(chunk + 1, count, out->written);
        return true;
      });
  return ok ? 0 : 1;
}

}  // namespace

int WriteSection(OrderedOutput* out, uint64_t count, const FormatChunk& format) {
  BeginProgress(out->written);
  int status;
  try {
    status = WriteSectionOnThreads(out, count, format);
  } catch (const std::bad_alloc&) {
    // A formatter's shortage, thrown again once every thread has ended.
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
