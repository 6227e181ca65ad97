// Where the reader's text comes from: all of it in memory, or a regular file of which only
// the start is in memory and the rest is read part by part, each part by the thread that
// parses it into a buffer of its own (so the file never counts towards the memory in use,
// and no pages are mapped and let go: letting go of a mapped file's pages stops every core
// for a moment to forget their addresses, and cost a fifth of the run's time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "big_arrays.h"

struct SceneText {
  std::string_view head;  // the whole text, or the file's start, up to a line end
  int fd = -1;            // the file, when head is only its start
  uint64_t size = 0;      // the size of the whole text
  bool Partial() const { return head.size() < size; }
};

// The bytes [from, upto) of the file, with buffer holding [from, from + have) already:
// reads what is missing onto the end (buffer then holds upto - from bytes). False with
// errno set, 0 when the file became shorter.
bool ReadFileBytes(const SceneText& text, uint64_t from, uint64_t upto, FillVector<char>& buffer, size_t& have);

// Why a read failed, for the message: errno's text, or that the file became shorter (0).
std::string ReadFailure(int error);

// The input as it is opened: a regular file, read as it is parsed, or the bytes of
// standard input or a pipe.
struct InputText {
  int fd = -1;             // a regular file, when not read whole
  uint64_t size = 0;       // its size
  FillVector<char> bytes;  // the file's start, or all of standard input or a pipe
  InputText() = default;
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  ~InputText();
};

// Opens path ("-" for standard input): a non-empty regular file with its first 64 KiB in
// bytes, anything else read whole. False with errno's text.
bool LoadInput(const std::string& path, InputText& input, std::string& why);

// Reads the whole regular file of input into its bytes. False with the reason.
bool LoadWholeInput(InputText& input, std::string& why);
