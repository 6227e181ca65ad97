// What the fuzz harnesses share: the check of a property that must hold, and the splitting of
// an input into command-line arguments.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Where a failed check is reported: standard error, unless a harness has moved standard
// error for the code under test and points this at a copy of the real one.
inline int FuzzReportFd = 2;

// Reports the property that does not hold and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void FailFuzzCheck(const char* condition, const char* file, int line) {
  char message[512];
  int length = std::snprintf(message, sizeof message, "%s:%d: fuzz check failed: %s\n", file,
                             line, condition);
  if (length > 0) {
    ssize_t written = write(FuzzReportFd, message, std::strlen(message));
    (void)written;
  }
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : FailFuzzCheck(#condition, __FILE__, __LINE__))

// An input read as a command line: the arguments are the pieces between NUL bytes (so an
// empty input is no argument, and "a\0" is "a" and ""). At most MaxFuzzArguments are taken.
constexpr size_t MaxFuzzArguments = 24;
inline std::vector<std::string> SplitFuzzArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (;;) {
    const void* nul = std::memchr(text + start, '\0', size - start);
    size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    args.emplace_back(text + start, end - start);
    if (args.size() == MaxFuzzArguments || nul == nullptr) break;
    start = end + 1;
  }
  return args;
}

// The argument pointers of args, as a program's argv holds them after its name.
inline std::vector<const char*> FuzzArgumentPointers(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return pointers;
}
