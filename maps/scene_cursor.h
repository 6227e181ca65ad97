// The words and numbers of one line of a scene, read through a cursor over the line's text
// (without its line end). Shared by the header and the list lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Cursor {
  const char* at;
  const char* end;
};

[[gnu::always_inline]] inline void SkipBlanks(Cursor& c) {
  while (c.at < c.end && IsBlank(*c.at)) ++c.at;
}

// The words are string literals: their lengths are known when compiled, so the compares
// are a few instructions, not calls (they run for every line of a gigabyte).
template <size_t N>
[[gnu::always_inline]] inline bool StartsWith(const Cursor& c, const char (&word)[N]) {
  return static_cast<size_t>(c.end - c.at) >= N - 1 && std::memcmp(c.at, word, N - 1) == 0;
}

// Takes the word (after blanks) when it is there.
template <size_t N>
[[gnu::always_inline]] inline bool Take(Cursor& c, const char (&word)[N]) {
  SkipBlanks(c);
  if (!StartsWith(c, word)) return false;
  c.at += N - 1;
  return true;
}

// A whole number of at most 32 bits, ended by a blank, a ':' or the line end.
[[gnu::always_inline]] inline bool TakeCount(Cursor& c, uint32_t& value) {
  SkipBlanks(c);
  const char* p = c.at;
  uint64_t v = 0;
  while (p < c.end && *p >= '0' && *p <= '9' && p - c.at < 11) v = v * 10 + static_cast<unsigned>(*p++ - '0');
  if (p == c.at || v > std::numeric_limits<uint32_t>::max() || (p < c.end && !IsBlank(*p) && *p != ':'))
    return false;
  value = static_cast<uint32_t>(v);
  c.at = p;
  return true;
}

[[gnu::always_inline]] inline bool AtLineEnd(Cursor& c) {
  SkipBlanks(c);
  return c.at == c.end;
}

// The next run of non-blank characters, shown in a message (cut when long, control and
// other bytes as '?'), or "the line end".
std::string Shown(Cursor c);

// A number written in decimal, parsed straight to a float (one too small for a float is
// the float it rounds to: zero or a subnormal). Gives the fault's text ("is not a
// number", ...), or nullptr with value set and the cursor after the number.
const char* TakeFloat(Cursor& c, float& value);
