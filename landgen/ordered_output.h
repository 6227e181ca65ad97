// Ordered output: a file written as a series of sections, each cut into chunks of whole
// lines. The chunks are formatted into text buffers on several threads and written to the
// file strictly in chunk order, so the file is the same bytes whatever the thread count.
// Knows nothing of what the lines say; the file formats give it their chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output_target.h"

// Growing text of one chunk. The storage is not cleared when it is allocated or grown:
// only the first `used` bytes are text. Each buffer has a cache line of its own: the
// buffers sit side by side, each written by another thread at every line, and sharing
// lines made the formatting threads take turns at them (at -i13 on 4 threads, 20 s of CPU
// instead of 12).
struct alignas(64) TextBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;  // bytes allocated
  std::size_t used = 0;

  // Room for at least count more bytes at the end of the text.
  char* Room(std::size_t count) {
    if (size - used < count) Grow(count);
    return bytes.get() + used;
  }
  // Takes the text up to end (a position inside the room) as written.
  void Advance(char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
  const char* Text() const { return bytes.get(); }

  // At least twice the size (and the first time ChunkBufferBytes), and room for count
  // more bytes; the text is kept.
  void Grow(std::size_t count);
};

// First room of a chunk buffer: a chunk of the scene (about a megabyte of text) fits, so
// with the usual settings a buffer is allocated once and never grown by steps (each step a
// new allocation, a copy and fresh pages to touch).
constexpr std::size_t ChunkBufferBytes = std::size_t{2} << 20;

// An open output file with the text still to go out ahead of the next section.
struct OrderedOutput {
  OutputTarget target;
  std::string shown_name;  // the name for messages on standard error, escaped
  unsigned threads = 1;    // threads that format a section's chunks
  std::string pending;     // header bytes not yet written; they go out with the next section
  uint64_t written = 0;    // bytes written so far
  bool failed = false;     // a write failed, or memory ran out, and it was reported
  // The chunk buffers, kept from one section to the next: allocated (and first touched)
  // once per run instead of once per section.
  std::vector<TextBuffer> buffers;
};

// Copies text to out and gives the position after it.
inline char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Opens name for writing (output_target.h says how) with the given formatting threads.
// Gives nullptr when it cannot be opened, with a line on standard error that says why.
OrderedOutput* OpenOrderedOutput(const std::string& name, unsigned threads);

// Formats chunk number `chunk` of a section into the (emptied) buffer. Called from several
// threads at once for different chunks; may throw std::bad_alloc.
using FormatChunk = std::function<void(uint64_t chunk, TextBuffer& buffer)>;

// Writes the pending text, then chunks 0 to count - 1 of a section formatted by format, in
// order, with the progress display while it runs. Gives 0, or 1 when a write failed or
// memory ran out (reported on standard error).
int WriteSection(OrderedOutput* out, uint64_t count, const FormatChunk& format);

// Writes what is still pending, completes the file (output_target.h) and releases it;
// non-zero when that final write or the close failed (reported on standard error). After
// a failure it only gives up the file, as AbandonOrderedOutput.
int CloseOrderedOutput(OrderedOutput* out);

// Gives up the file without completing it (a temporary is removed) and releases it.
void AbandonOrderedOutput(OrderedOutput* out);

// "landgen: NAME: what the error number says" on standard error.
void ReportOutputError(OrderedOutput* out, int error);

// "landgen: out of memory while writing NAME" on standard error; the output has failed.
void ReportOutOfMemory(OrderedOutput* out);

// Lines per chunk for a section of `lines` lines, at most `most`.
uint64_t ChunkLength(uint64_t lines, uint64_t most);
uint64_t ChunkCount(uint64_t lines, uint64_t length);

// Lines first to last - 1 of a section, numbered from 0.
struct LineRange {
  uint32_t first;
  uint32_t last;
};
LineRange ChunkLines(uint64_t chunk, uint64_t length, uint64_t lines);
