/*
 * Turns the text of a height-map include file into map bytes by a strict parse, line by line, that
 * stops at the first fault. ReadMapInclude loads the file and hands its text to ParseMapInclude,
 * which cuts it into lines for ParseLine; that splits a line with SplitTokens and leaves the
 * numbers to ReadValues. One Parser lives through the whole text, so segment, label and data must
 * come in that order. The values gather in it and reach the caller's map only when exactly 65,536
 * are in.
 */
#include "map_include.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '.';
}

// Makes a token fit for a message: at most 24 characters of it, with control and non-ASCII bytes
// in hex, so byte 0xE9 shows as \xE9.
std::string Quoted(const std::string& token) {
  std::string shown;
  for (char c : token.substr(0, 24)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return "'" + shown + (token.size() > 24 ? "...'" : "'");
}

// Splits one line (without its line end) into tokens: names, numbers, commas, and single
// characters of anything else. A comment ends the line.
std::vector<std::string> SplitTokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == ';') {
      break;
    } else if (IsNameChar(c)) {
      size_t j = i;
      // A digit run ends at the first non-digit: "12ab" gives "12" and "ab", and the second is
      // refused where a comma is due.
      if (IsDigit(c)) {
        while (j < line.size() && IsDigit(line[j])) ++j;
      } else {
        while (j < line.size() && IsNameChar(line[j])) ++j;
      }
      tokens.push_back(line.substr(i, j - i));
      i = j;
    } else {
      tokens.push_back(std::string(1, c));
      ++i;
    }
  }
  return tokens;
}

// What the next line with tokens must bring; the state only moves forward.
enum class Expect { Segment, Label, Data };

struct Parser {
  Expect expect = Expect::Segment;
  std::vector<unsigned char> values;
};

// Reads the values of a db line from tokens[first] on.
bool ReadValues(Parser& p, const std::vector<std::string>& tokens, size_t first, uint64_t line,
                MapIncludeFault& fault) {
  if (first == tokens.size()) {
    fault = {line, "db without values"};
    return false;
  }
  for (size_t i = first; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    // Values stand at even distances from first, commas at odd ones: in "db 5, 7" first is 1, and
    // 5 and 7 are at distances 0 and 2.
    bool want_value = (i - first) % 2 == 0;
    if (want_value) {
      if (t == ",") {
        fault = {line, "missing value before ','"};
        return false;
      }
      if (!IsDigit(t[0])) {
        fault = {line, "stray token " + Quoted(t)};
        return false;
      }
      // Skips leading zeros but keeps the last digit, so "000" reads as 0 and "007" as 7. The
      // length is tested before std::stoi, which would throw on a very long run.
      size_t first_digit = std::min(t.find_first_not_of('0'), t.size() - 1);
      if (t.size() - first_digit > 3 || std::stoi(t.substr(first_digit)) > 255) {
        fault = {line, "value " + t + " above 255"};
        return false;
      }
      if (p.values.size() == MapIncludeValues) {
        fault = {line, "more than 65,536 values"};
        return false;
      }
      p.values.push_back(static_cast<unsigned char>(std::stoi(t.substr(first_digit))));
    } else if (t != ",") {
      fault = {line, "stray token " + Quoted(t)};
      return false;
    }
  }
  // The loop accepts a final comma, as it stands where a comma is due.
  if (tokens.back() == ",") {
    fault = {line, "missing value after ','"};
    return false;
  }
  return true;
}

bool ParseLine(Parser& p, const std::string& line, uint64_t number, MapIncludeFault& fault) {
  // Looks at the raw line, because SplitTokens drops comments and would hide a carriage return
  // inside one.
  for (char c : line)
    if (c == '\r') {
      fault = {number, "stray carriage return"};
      return false;
    }
  std::vector<std::string> tokens = SplitTokens(line);
  if (tokens.empty()) return true;
  size_t i = 0;
  if (p.expect == Expect::Segment) {
    if (tokens[0] != ".fardata") {
      fault = {number, "stray token " + Quoted(tokens[0]) + " before '.fardata VH_MESH'"};
      return false;
    }
    if (tokens.size() < 2 || tokens[1] != "VH_MESH") {
      fault = {number, "segment is not VH_MESH"};
      return false;
    }
    if (tokens.size() > 2) {
      fault = {number, "stray token " + Quoted(tokens[2])};
      return false;
    }
    p.expect = Expect::Label;
    return true;
  }
  if (p.expect == Expect::Label) {
    if (tokens[0] != "VH_DATA") {
      fault = {number, "stray token " + Quoted(tokens[0]) + " before the label VH_DATA"};
      return false;
    }
    p.expect = Expect::Data;
    // Data may start on the label's own line: for "VH_DATA db 1,2" the db check below looks at
    // token 1.
    i = 1;
    if (i == tokens.size()) return true;
  }
  if (tokens[i] != "db") {
    fault = {number, "stray token " + Quoted(tokens[i])};
    return false;
  }
  return ReadValues(p, tokens, i + 1, number, fault);
}

}  // namespace

bool ParseMapInclude(std::string_view text, uint8_t map[MapIncludeValues], MapIncludeFault& fault) {
  Parser p;
  uint64_t number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    ++number;
    size_t end = text.find('\n', pos);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line(text.substr(pos, end - pos));
    // Only a carriage return right before a line feed is dropped; one that ends the text stays and
    // is refused by ParseLine.
    if (!last && !line.empty() && line.back() == '\r') line.pop_back();
    if (!ParseLine(p, line, number, fault)) return false;
    if (last) break;
    pos = end + 1;
  }
  // A fault of the end of the text is on its last line; a final line end starts none.
  if (number > 1 && text.back() == '\n') --number;
  if (p.expect == Expect::Segment) {
    fault = {number, "no '.fardata VH_MESH' segment"};
    return false;
  }
  if (p.expect == Expect::Label) {
    fault = {number, "no VH_DATA label"};
    return false;
  }
  // Too many values were already refused in ReadValues, so only a shortage is left to test.
  if (p.values.size() < MapIncludeValues) {
    fault = {number, "fewer than 65,536 values (" + std::to_string(p.values.size()) + ")"};
    return false;
  }
  std::copy(p.values.begin(), p.values.end(), map);
  return true;
}

namespace {

// The fault of a file that cannot be read: memory running out is said in plain words.
MapIncludeFault CannotRead(int error) {
  if (error == ENOMEM) return {0, "not enough memory"};
  return {0, std::string("cannot read: ") + std::strerror(error)};
}

}  // namespace

bool ReadMapInclude(const std::string& path, uint8_t map[MapIncludeValues], MapIncludeFault& fault) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    fault = CannotRead(errno);
    return false;
  }
  std::string text;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
    // Tested before the append, so the text held never exceeds the limit.
    if (text.size() + got > MapIncludeMaxBytes) {
      std::fclose(f);
      fault = {0, "larger than 64 MiB: not a height-map include file"};
      return false;
    }
    try {
      text.append(block, got);
    } catch (const std::bad_alloc&) {
      std::fclose(f);
      fault = {0, "not enough memory"};
      return false;
    }
  }
  // fread gives 0 both at the end of the file and on an error; ferror tells them apart. errno is
  // saved before fclose, which may change it.
  bool failed = std::ferror(f);
  int saved = errno;
  std::fclose(f);
  if (failed) {
    fault = CannotRead(saved);
    return false;
  }
  // Parsing allocates too, for lines, tokens and values; map is written after all of that, so
  // running out of memory leaves it untouched.
  try {
    return ParseMapInclude(text, map, fault);
  } catch (const std::bad_alloc&) {
    fault = {0, "not enough memory"};
    return false;
  }
}

std::string DescribeMapFault(const std::string& path, const MapIncludeFault& fault) {
  if (fault.line == 0) return path + ": " + fault.text;
  return path + ":" + std::to_string(fault.line) + ": " + fault.text;
}
