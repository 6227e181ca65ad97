// Fuzzes landexport's scene reader with any text.
// Holds: the text read as one part, as many small parts (three sizes and a thread count
// taken from the input's first byte) and, for one input in four, from a file read in parts give
// the same answer: the same fault on the same line, or the same values. And every value of
// an accepted scene is the one its own line says, read here by std::from_chars on a split
// of the line of this harness's own, so a fault shared by every path of the reader cannot
// pass.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "parallel.h"
#include "scene_reader.h"

namespace {

struct Answer {
  bool ok;
  std::string message;  // "LINE: text", empty when ok
};

Answer Parse(std::string_view text, size_t part_bytes, Landscape& land) {
  ReadFault fault;
  if (ParseLandscape(text, land, fault, part_bytes)) return {true, {}};
  return {false, std::to_string(fault.line) + ": " + fault.text};
}

bool SameValues(const Landscape& a, const Landscape& b) {
  if (a.vertex_count != b.vertex_count || a.face_count != b.face_count || a.materials != b.materials ||
      a.grid_size != b.grid_size || a.object_name != b.object_name)
    return false;
  if (std::memcmp(a.positions.begin(), b.positions.begin(), size_t{a.vertex_count} * 12) != 0) return false;
  for (size_t f = 0; f < a.face_count; ++f) {
    uint32_t ca[3], cb[3];
    FaceCorners(a, f, ca);
    FaceCorners(b, f, cb);
    if (std::memcmp(ca, cb, sizeof ca) != 0 || a.face_material[f] != b.face_material[f]) return false;
  }
  return true;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
  return s;
}

// The word after the first `label` ("X:") of s, blanks before it passed over.
std::string_view After(std::string_view s, std::string_view label) {
  const size_t at = s.find(label);
  FUZZ_CHECK(at != std::string_view::npos);
  s = SkipBlanks(s.substr(at + label.size()));
  size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  return s.substr(0, end);
}

// The whole number at the start of s (after blanks).
uint32_t Count(std::string_view s) {
  s = SkipBlanks(s);
  uint32_t v = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  FUZZ_CHECK(error == std::errc());
  return v;
}

// A coordinate of an accepted scene is its word read by std::from_chars: the float nearest,
// or the zero of that sign when it is too small for a float.
bool CoordinateMatches(std::string_view word, float got) {
  float want = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), want);
  if (error == std::errc::result_out_of_range) return got == 0 && std::signbit(got) == word.starts_with("-");
  return error == std::errc() && end == word.data() + word.size() && std::memcmp(&want, &got, 4) == 0;
}

// One line of the lists of an accepted scene against the landscape; face is the last face.
void CheckListLine(std::string_view line, const Landscape& land, int64_t& face) {
  if (line.starts_with("Vertex")) {
    const std::string_view rest = line.substr(6);
    const uint32_t k = Count(rest);
    FUZZ_CHECK(k < land.vertex_count);
    const char* const labels[3] = {"X:", "Y:", "Z:"};
    for (int a = 0; a < 3; ++a) FUZZ_CHECK(CoordinateMatches(After(rest, labels[a]), land.positions[size_t{k} * 3 + a]));
  } else if (line.starts_with("Face") && !SkipBlanks(line.substr(4)).starts_with("list:")) {
    const std::string_view rest = line.substr(4);
    face = Count(rest);
    FUZZ_CHECK(face < land.face_count);
    uint32_t abc[3];
    FaceCorners(land, static_cast<size_t>(face), abc);
    FUZZ_CHECK(abc[0] == Count(After(rest, "A:")) && abc[1] == Count(After(rest, "B:")) &&
               abc[2] == Count(After(rest, "C:")));
  } else if (line.starts_with("Material:")) {
    const size_t open = line.find('"'), close = line.find('"', open + 1);
    FUZZ_CHECK(face >= 0 && land.face_material[face] < land.materials.size());
    FUZZ_CHECK(land.materials[land.face_material[face]] == line.substr(open + 1, close - open - 1));
  }
}

// Every vertex, face and material line of an accepted scene against the landscape.
void CheckAgainstLines(std::string_view text, const Landscape& land) {
  bool in_lists = false;
  int64_t face = -1;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = SkipBlanks(line);
    if (!in_lists) {
      in_lists = line.starts_with("Vertex list:");
      continue;
    }
    CheckListLine(line, land, face);
  }
}

// The same text from a file of over 64 KiB (long blank lines added at its end), read in
// parts.
void CheckFile(std::string text, size_t part_bytes) {
  text += '\n';
  for (int i = 0; i < 66; ++i) text.append(1000, ' ') += '\n';
  Landscape one, from_file;
  const Answer whole = Parse(text, text.size() + 1, one);
  char path[] = "/tmp/scene_reader_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fd);
  std::string message;
  const bool ok = ReadLandscape(path, from_file, message, part_bytes);
  unlink(path);
  FUZZ_CHECK(ok == whole.ok);
  if (!ok) {
    const std::string prefix = std::string(path) + ":";
    const std::string expected = whole.message.starts_with("0: ") ? std::string(path) + ": " + whole.message.substr(3)
                                                                   : prefix + whole.message;
    FUZZ_CHECK(message == expected);
  } else {
    FUZZ_CHECK(SameValues(one, from_file));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte: the part size (1 to 64 bytes), then what else: 0 and 1 nothing, 2 two
  // threads (slow to start under the sanitizers), 3 the file.
  const size_t part_bytes = 1 + (settings & 0x3F);
  const int also = settings >> 6;
  SetThreadCount(also == 2 ? 2 : 1);

  Landscape one;
  const Answer whole = Parse(text, text.size() + 1, one);
  for (size_t size : {part_bytes, 2 * part_bytes + 1, 4 * part_bytes + 3}) {  // boundaries fall elsewhere
    Landscape parts;
    const Answer split = Parse(text, size, parts);
    FUZZ_CHECK(whole.ok == split.ok);
    FUZZ_CHECK(whole.message == split.message);
    if (whole.ok) FUZZ_CHECK(SameValues(one, parts));
  }
  if (whole.ok && !one.from_include) CheckAgainstLines(text, one);
  if (also == 3) CheckFile(std::string(text), 4096 + part_bytes);
  return 0;
}
