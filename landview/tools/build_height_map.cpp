// Build step: turns a height-map include file (as `landgen -t1` writes it) into a C++ source
// file that defines the viewer's constant Height map.
//
//   build_height_map INCLUDE_FILE OUTPUT_FILE
//
// The include file is assembler source: comment lines (";" to the end of the line), the
// segment line ".fardata VH_MESH", the label VH_DATA, and "db" lines of comma-separated
// decimal values, 65,536 in all, each 0 to 255. Lines end in CR LF or LF. Anything else
// stops the build with "FILE:LINE: fault" on standard error and status 1; the output file
// is then neither written nor touched.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t MapSize = 65536;

struct Fault {
  int line;
  std::string text;
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '.';
}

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

enum class Expect { Segment, Label, Data };

struct Parser {
  Expect expect = Expect::Segment;
  std::vector<unsigned char> values;
};

// Reads the values of a db line from tokens[first] on.
bool ReadValues(Parser& p, const std::vector<std::string>& tokens, size_t first, int line,
                Fault& fault) {
  if (first == tokens.size()) {
    fault = {line, "db without values"};
    return false;
  }
  for (size_t i = first; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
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
      size_t first_digit = std::min(t.find_first_not_of('0'), t.size() - 1);
      if (t.size() - first_digit > 3 || std::stoi(t.substr(first_digit)) > 255) {
        fault = {line, "value " + t + " above 255"};
        return false;
      }
      if (p.values.size() == MapSize) {
        fault = {line, "more than 65,536 values"};
        return false;
      }
      p.values.push_back(static_cast<unsigned char>(std::stoi(t)));
    } else if (t != ",") {
      fault = {line, "stray token " + Quoted(t)};
      return false;
    }
  }
  if (tokens.back() == ",") {
    fault = {line, "missing value after ','"};
    return false;
  }
  return true;
}

bool ParseLine(Parser& p, const std::string& line, int number, Fault& fault) {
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
    i = 1;
    if (i == tokens.size()) return true;
  }
  if (tokens[i] != "db") {
    fault = {number, "stray token " + Quoted(tokens[i])};
    return false;
  }
  return ReadValues(p, tokens, i + 1, number, fault);
}

bool ParseIncludeFile(const std::string& text, std::vector<unsigned char>& map, Fault& fault) {
  Parser p;
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    ++number;
    size_t end = text.find('\n', pos);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!last && !line.empty() && line.back() == '\r') line.pop_back();
    if (!ParseLine(p, line, number, fault)) return false;
    if (last) break;
    pos = end + 1;
  }
  if (p.expect == Expect::Segment) {
    fault = {number, "no '.fardata VH_MESH' segment"};
    return false;
  }
  if (p.expect == Expect::Label) {
    fault = {number, "no VH_DATA label"};
    return false;
  }
  if (p.values.size() < MapSize) {
    fault = {number, "fewer than 65,536 values (" + std::to_string(p.values.size()) + ")"};
    return false;
  }
  map = std::move(p.values);
  return true;
}

std::string GeneratedSource(const std::string& input, const std::vector<unsigned char>& map) {
  std::ostringstream out;
  out << "// Generated by build_height_map from " << input << "; do not edit.\n"
      << "#include \"height_map.h\"\n\n"
      << "const uint8_t HeightMap[HeightMapSize] = {\n";
  for (size_t i = 0; i < map.size(); ++i) {
    if (i % 32 == 0) out << "   ";
    out << ' ' << unsigned(map[i]) << ',';
    if (i % 32 == 31) out << '\n';
  }
  out << "};\n";
  return out.str();
}

bool WriteOutput(const std::string& path, const std::string& text) {
  std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot create: %s\n", temp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int saved = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write: %s\n", path.c_str(), std::strerror(saved));
    std::remove(temp.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: build_height_map INCLUDE_FILE OUTPUT_FILE\n");
    return 2;
  }
  const std::string input = argv[1];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    std::fprintf(stderr, "%s: cannot read\n", input.c_str());
    return 1;
  }
  std::vector<unsigned char> map;
  Fault fault;
  if (!ParseIncludeFile(buffer.str(), map, fault)) {
    std::fprintf(stderr, "%s:%d: %s\n", input.c_str(), fault.line, fault.text.c_str());
    return 1;
  }
  return WriteOutput(argv[2], GeneratedSource(input, map)) ? 0 : 1;
}
