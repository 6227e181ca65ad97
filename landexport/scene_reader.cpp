#include "scene_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "float_chars.h"
#include "map_include.h"
#include "parallel.h"
#include "plain_decimal.h"
#include "progress.h"

namespace {

// ---------------------------------------------------------------------------------------
// Reading one line: a cursor over its text, without the line end.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

// The next run of non-blank characters, shown in a message (cut when long).
std::string Shown(Cursor c) {
  SkipBlanks(c);
  const char* stop = c.at;
  while (stop < c.end && !IsBlank(*stop)) ++stop;
  if (stop == c.at) return "the line end";
  std::string token(c.at, std::min<size_t>(stop - c.at, 24));
  for (char& ch : token)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
  return "'" + token + (stop - c.at > 24 ? "...'" : "'");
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

// A number written in decimal, parsed straight to a float. Gives the fault's text, or
// nullptr when it is a finite float.
const char* TakeFloat(Cursor& c, float& value) {
  SkipBlanks(c);
  const char* stop = c.at;
  while (stop < c.end && !IsBlank(*stop)) ++stop;
  if (stop == c.at) return "is missing";
  char first = *c.at == '-' ? (stop - c.at > 1 ? c.at[1] : ' ') : *c.at;
  if (!((first >= '0' && first <= '9') || first == '.')) return "is not a number";
  auto [next, error] = ReadFloatChars(c.at, stop, value);
  if (error == std::errc::result_out_of_range) return "is beyond the float range";
  if (error != std::errc() || next != stop) return "is not a number";
  if (!std::isfinite(value)) return "is not a finite number";
  c.at = stop;
  return nullptr;
}

[[gnu::always_inline]] inline bool AtLineEnd(Cursor& c) {
  SkipBlanks(c);
  return c.at == c.end;
}

// ---------------------------------------------------------------------------------------
// The lists: each line is an item, and each item must follow the one before it.

enum class ItemKind : uint8_t { None, Start, Vertex, FaceList, Face, Material };

constexpr uint32_t UnknownFace = std::numeric_limits<uint32_t>::max();

struct Item {
  ItemKind kind = ItemKind::None;
  uint32_t number = 0;  // vertex or face number; for a material, the face it belongs to
};

// Why cur cannot follow prev, or empty when it can.
std::string CheckOrder(Item prev, Item cur, uint32_t vertices, uint32_t faces) {
  auto num = [](uint32_t n) { return std::to_string(n); };
  switch (prev.kind) {
    case ItemKind::None:
      return {};
    case ItemKind::Start:
      if (cur.kind == ItemKind::Vertex && cur.number == 0) return {};
      if (cur.kind == ItemKind::Vertex) return "vertex " + num(cur.number) + " where vertex 0 was expected";
      return "the vertex list is empty, the header says " + num(vertices) + " vertices";
    case ItemKind::Vertex:
      if (cur.kind == ItemKind::Vertex) {
        if (prev.number + 1 == vertices) return "more vertices than the " + num(vertices) + " of the header";
        if (cur.number == prev.number + 1) return {};
        return "vertex " + num(cur.number) + " where vertex " + num(prev.number + 1) + " was expected";
      }
      if (cur.kind == ItemKind::FaceList) {
        if (prev.number + 1 == vertices) return {};
        return "the vertex list ends after " + num(prev.number + 1) + " vertices, the header says " +
               num(vertices);
      }
      if (cur.kind == ItemKind::Face) return "a face before 'Face list:'";
      return "a material line in the vertex list";
    case ItemKind::FaceList:
      if (cur.kind == ItemKind::Face && cur.number == 0) return {};
      if (cur.kind == ItemKind::Face) return "face " + num(cur.number) + " where face 0 was expected";
      if (cur.kind == ItemKind::Vertex) return "a vertex after 'Face list:'";
      if (cur.kind == ItemKind::FaceList) return "a second 'Face list:'";
      return "a material line before any face";
    case ItemKind::Face:
    case ItemKind::Material:
      if (cur.kind == ItemKind::Face) {
        if (prev.number + 1 == faces) return "more faces than the " + num(faces) + " of the header";
        if (cur.number == prev.number + 1) return {};
        return "face " + num(cur.number) + " where face " + num(prev.number + 1) + " was expected";
      }
      if (cur.kind == ItemKind::Material) {
        if (prev.kind == ItemKind::Face) return {};
        return "a second material for face " + num(prev.number);
      }
      if (cur.kind == ItemKind::Vertex) return "a vertex after 'Face list:'";
      return "a second 'Face list:'";
  }
  return {};
}

// Why the lists cannot end after last, or empty when they are complete.
std::string CheckEnd(Item last, uint32_t vertices, uint32_t faces) {
  auto num = [](uint32_t n) { return std::to_string(n); };
  switch (last.kind) {
    case ItemKind::Face:
    case ItemKind::Material:
      if (last.number + 1 == faces) return {};
      return "the file ends after face " + num(last.number) + " of the " + num(faces) + " in the header";
    case ItemKind::FaceList:
      return "the file ends after 'Face list:', the header says " + num(faces) + " faces";
    case ItemKind::Vertex:
      return "the file ends after vertex " + num(last.number) + " of the " + num(vertices) +
             " in the header";
    default:
      return "the file ends before the vertex list";
  }
}

// What one part of the lists gave.
struct ListPart {
  const char* begin = nullptr;
  const char* end = nullptr;
  uint64_t lines = 0;                   // lines begun in the part
  Item first, last;                     // the part's first and last items
  uint64_t first_line = 0;              // line of the first item, from the part's start
  uint64_t fault_line = UINT64_MAX;     // the first fault inside the part
  std::string fault;
  int leading_material = -1;            // material of a first line that is a material line
  std::string leading_name;             // ... when it is not one of the four
  Item after_leading;                   // the item after such a line, checked when its face is known
  uint64_t after_leading_line = 0;
  std::vector<std::pair<uint32_t, std::string>> other_names;  // faces with other materials
  bool read_failed = false;             // the part could not be read from the file
  int read_error = 0;                   // ... errno, 0 when the file became shorter
};

// Where the faces' corners go. On a header whose counts are an N x N grid's, a face that
// is the one landgen writes there is not stored; the first that is not has the corners
// made, filled with the grid's faces first, before any face is stored in them.
struct FaceStore {
  uint32_t grid_n = 0;  // N, or 0 when the counts are no grid's (the corners are made first)
  uint32_t faces = 0;
  Block<uint32_t>* corners = nullptr;
  std::atomic<uint32_t*> made{nullptr};
  std::mutex making;
};

struct ListTargets {
  uint32_t vertices, faces;
  float* positions;
  FaceStore* store;
  uint8_t* materials;
};

// Keeps face f's corners, unless they are the grid's and nothing is stored.
void StoreFace(const ListTargets& t, uint32_t f, const uint32_t abc[3]) {
  uint32_t* corners = t.store->made.load(std::memory_order_acquire);
  if (!corners) {
    uint32_t grid[3];
    GridFaceCorners(t.store->grid_n, f, grid);
    if (grid[0] == abc[0] && grid[1] == abc[1] && grid[2] == abc[2]) return;
    std::lock_guard<std::mutex> hold(t.store->making);
    corners = t.store->made.load(std::memory_order_acquire);
    if (!corners) {
      MakeGridFaces(t.store->grid_n, *t.store->corners);
      corners = t.store->corners->begin();
      t.store->made.store(corners, std::memory_order_release);
    }
  }
  std::memcpy(corners + size_t{f} * 3, abc, 12);
}

// The material of a line's name: one of the four, or -1 with the name kept.
int KnownMaterial(std::string_view name) {
  static const std::string_view Names[4] = {SceneMaterialNames[0], SceneMaterialNames[1],
                                            SceneMaterialNames[2], SceneMaterialNames[3]};
  for (int m = 0; m < 4; ++m)
    if (name.size() == Names[m].size() && name[0] == Names[m][0] && name == Names[m]) return m;
  return -1;
}

// Parses one line of the lists. Gives the fault's text, or empty. item is set for a line
// that is one; blank and smoothing lines leave it None.
std::string ParseListLine(Cursor c, const ListTargets& t, Item& item, std::string_view& material) {
  item = {};
  SkipBlanks(c);
  if (c.at == c.end) return {};
  auto fault = [&](const std::string& what, const Cursor& at) { return what + ", found " + Shown(at); };
  // Material lines first: with materials they are half the lines.
  if (StartsWith(c, "Material:")) {
    c.at += 9;
    SkipBlanks(c);
    if (c.at == c.end || *c.at != '"') return fault("'\"' expected after 'Material:'", c);
    const char* name = c.at + 1;
    const char* close = name;
    while (close < c.end && *close != '"') ++close;
    if (close == c.end) return "the material name has no closing '\"'";
    c.at = close + 1;
    if (!AtLineEnd(c)) return fault("stray text after the material name", c);
    material = std::string_view(name, close - name);
    item = {ItemKind::Material, UnknownFace};
    return {};
  }
  if (StartsWith(c, "Vertex")) {
    Cursor start = c;
    c.at += 6;
    if (Take(c, "list:")) return "a second 'Vertex list:'";
    uint32_t k;
    if (!TakeCount(c, k)) return fault("a vertex number expected after 'Vertex'", c);
    if (!Take(c, ":")) return fault("':' expected after the vertex number", c);
    if (k >= t.vertices) {
      item = {ItemKind::Vertex, k};
      return "vertex " + std::to_string(k) + " beyond the " + std::to_string(t.vertices) +
             " of the header";
    }
    float xyz[3];
    static const char Axis[3] = {'X', 'Y', 'Z'};
    for (int a = 0; a < 3; ++a) {
      SkipBlanks(c);
      if (c.end - c.at < 2 || c.at[0] != Axis[a] || c.at[1] != ':')
        return fault("vertex " + std::to_string(k) + ": '" + Axis[a] + ":' expected", c);
      c.at += 2;
      Cursor number = c;
      if (const char* why = TakeFloat(c, xyz[a]))
        return "vertex " + std::to_string(k) + ": " + std::string(1, Axis[a]) + " " + why +
               (std::strcmp(why, "is missing") == 0 ? "" : ": " + Shown(number));
    }
    if (!AtLineEnd(c)) return fault("vertex " + std::to_string(k) + ": stray text", c);
    (void)start;
    std::memcpy(t.positions + size_t{k} * 3, xyz, sizeof xyz);
    item = {ItemKind::Vertex, k};
    return {};
  }
  if (StartsWith(c, "Face")) {
    c.at += 4;
    if (Take(c, "list:")) {
      if (!AtLineEnd(c)) return fault("stray text after 'Face list:'", c);
      item = {ItemKind::FaceList, 0};
      return {};
    }
    uint32_t f;
    if (!TakeCount(c, f)) return fault("a face number expected after 'Face'", c);
    if (!Take(c, ":")) return fault("':' expected after the face number", c);
    if (f >= t.faces) {
      item = {ItemKind::Face, f};
      return "face " + std::to_string(f) + " beyond the " + std::to_string(t.faces) +
             " of the header";
    }
    uint32_t abc[3];
    static const char Corner[3] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i) {
      SkipBlanks(c);
      if (c.end - c.at < 2 || c.at[0] != Corner[i] || c.at[1] != ':')
        return fault("face " + std::to_string(f) + ": '" + Corner[i] + ":' expected", c);
      c.at += 2;
      Cursor number = c;
      if (!TakeCount(c, abc[i]))
        return "face " + std::to_string(f) + ": " + std::string(1, Corner[i]) +
               " is not a vertex number: " + Shown(number);
      if (abc[i] >= t.vertices)
        return "face " + std::to_string(f) + " names vertex " + std::to_string(abc[i]) +
               ", the mesh has " + std::to_string(t.vertices) + " vertices";
    }
    // The edge flags, when written, are taken and not used.
    static const char* const Edge[3] = {"AB:", "BC:", "CA:"};
    for (int i = 0; i < 3; ++i) {
      SkipBlanks(c);
      if (c.end - c.at < 3 || std::memcmp(c.at, Edge[i], 3) != 0) {
        if (i == 0) break;
        return fault("face " + std::to_string(f) + ": '" + Edge[i] + "' expected", c);
      }
      c.at += 3;
      uint32_t flag;
      Cursor number = c;
      if (!TakeCount(c, flag))
        return "face " + std::to_string(f) + ": " + std::string(Edge[i], 2) + " is not a number: " +
               Shown(number);
    }
    if (!AtLineEnd(c)) return fault("face " + std::to_string(f) + ": stray text", c);
    StoreFace(t, f, abc);
    t.materials[f] = NoMaterial;
    item = {ItemKind::Face, f};
    return {};
  }
  if (StartsWith(c, "Smoothing:")) return {};
  if (StartsWith(c, "Named object:")) return "a second named object (only one mesh is read)";
  return "unexpected text " + Shown(c);
}

// ---------------------------------------------------------------------------------------
// The lines as landgen writes them, in the order it writes them, read on a short path that
// builds no message: a vertex after the one before it, a face after the face or material
// line before it, a material line of one of the four names after its face. The path takes
// only lines the full reader above takes, and leaves the same values; any other line (the
// first of a list, a line with a fault, a number in another shape) goes to the full reader.

[[gnu::always_inline]] inline const char* SkipBlanksFrom(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The line ends at p: the text's end, "\n", or "\r\n" (or a last "\r"), as the full reader
// cuts lines.
[[gnu::always_inline]] inline bool LineEndsAt(const char* p, const char* end) {
  return p == end || *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] == '\n'));
}

// A blank or the line's end follows p.
[[gnu::always_inline]] inline bool TokenEndsAt(const char* p, const char* end) {
  return p == end || IsBlank(*p) || LineEndsAt(p, end);
}

// Blanks, then ':': gives what follows, or nullptr.
[[gnu::always_inline]] inline const char* TakeColon(const char* p, const char* end) {
  p = SkipBlanksFrom(p, end);
  return p < end && *p == ':' ? p + 1 : nullptr;
}

// Blanks, the two characters of a label ("X:", "A:"), then what follows.
[[gnu::always_inline]] inline const char* TakeLabel(const char* p, const char* end, char letter) {
  p = SkipBlanksFrom(p, end);
  return end - p >= 2 && p[0] == letter && p[1] == ':' ? p + 2 : nullptr;
}

// The word at p (not past end), whole: gives what follows it, or nullptr.
template <size_t N>
[[gnu::always_inline]] inline const char* After(const char* p, const char* end, const char (&word)[N]) {
  return p && static_cast<size_t>(end - p) >= N - 1 && std::memcmp(p, word, N - 1) == 0 ? p + (N - 1) : nullptr;
}

// 1 to 10 digits at p of a number of at most 32 bits.
[[gnu::always_inline]] inline const char* ReadCountHere(const char* p, const char* end, uint32_t& value) {
  if (!p) return nullptr;
  uint64_t v = 0;
  const char* stop = ReadDigitRun(p, end, v);
  if (stop == p || stop - p > 10 || v > std::numeric_limits<uint32_t>::max()) return nullptr;
  value = static_cast<uint32_t>(v);
  return stop;
}

// The start of the next line when the line ends at p, else nullptr.
[[gnu::always_inline]] inline const char* NextLineHere(const char* p, const char* end) {
  if (!p) return nullptr;
  if (p == end) return end;
  if (*p == '\n') return p + 1;
  if (*p == '\r' && (p + 1 == end || p[1] == '\n')) return p + 1 + (p + 1 < end);
  return nullptr;
}

// Blanks, then the line's end: the start of the next line, or nullptr.
[[gnu::always_inline]] inline const char* NextLineAfter(const char* p, const char* end) {
  return NextLineHere(SkipBlanksFrom(p, end), end);
}

// Blanks, then 1 to 10 digits of a number of at most 32 bits (a subset of what TakeCount
// takes).
[[gnu::always_inline]] inline const char* ReadCountAt(const char* p, const char* end, uint32_t& value) {
  return ReadCountHere(SkipBlanksFrom(p, end), end, value);
}

// The line at `at` exactly as landgen writes it (its words and spaces, byte for byte),
// a first try before the general short path below: the same checks, with the fixed words
// compared whole.
const char* TakeLandgenLine(const char* at, const char* end, const ListTargets& t, Item prev, Item& item) {
  const char* p = at;
  if (prev.kind == ItemKind::Face && (p = After(at, end, "Material:\""))) {
    int known = -1;
    const char* q = nullptr;
    switch (end - p > 0 ? *p : 0) {
      case 'W': q = After(p, end, "WHITE MATTE\""), known = SnowMaterial; break;
      case 'B':
        if ((q = After(p, end, "BLUE GLASS\"")))
          known = WaterMaterial;
        else
          q = After(p, end, "BEIGE MATTE\""), known = RockMaterial;
        break;
      case 'G': q = After(p, end, "GREEN MATTE\""), known = GrassMaterial; break;
    }
    const char* next = NextLineHere(q, end);
    if (!next) return nullptr;
    t.materials[prev.number] = static_cast<uint8_t>(known);
    item = {ItemKind::Material, prev.number};
    return next;
  }
  if (prev.kind == ItemKind::Vertex && (p = After(at, end, "Vertex "))) {
    uint32_t k;
    float xyz[3];
    p = After(ReadCountHere(p, end, k), end, ":  X: ");
    if (!p || k != prev.number + 1 || k >= t.vertices) return nullptr;
    if (!(p = ReadPlainDecimal(p, end, xyz[0])) || !(p = After(p, end, "     Y: ")) ||
        !(p = ReadPlainDecimal(p, end, xyz[1])) || !(p = After(p, end, "     Z: ")) ||
        !(p = ReadPlainDecimal(p, end, xyz[2])))
      return nullptr;
    const char* next = NextLineHere(p, end);
    if (!next) return nullptr;
    std::memcpy(t.positions + size_t{k} * 3, xyz, sizeof xyz);
    item = {ItemKind::Vertex, k};
    return next;
  }
  if ((prev.kind == ItemKind::Face || prev.kind == ItemKind::Material) && prev.number != UnknownFace &&
      (p = After(at, end, "Face "))) {
    uint32_t f, abc[3];
    p = After(ReadCountHere(p, end, f), end, ":    A:");
    p = After(ReadCountHere(p, end, abc[0]), end, " B:");
    p = After(ReadCountHere(p, end, abc[1]), end, " C:");
    p = After(ReadCountHere(p, end, abc[2]), end, " AB:1 BC:1 CA:1");
    const char* next = NextLineHere(p, end);
    if (!next || f != prev.number + 1 || f >= t.faces || abc[0] >= t.vertices || abc[1] >= t.vertices ||
        abc[2] >= t.vertices)
      return nullptr;
    StoreFace(t, f, abc);
    t.materials[f] = NoMaterial;
    item = {ItemKind::Face, f};
    return next;
  }
  return nullptr;
}

// Reads the usual line at `at` that may follow prev. Gives the start of the next line with
// item set and the line's values stored, or nullptr to leave the line to the full reader.
const char* TakeUsualLine(const char* at, const char* end, const ListTargets& t, Item prev, Item& item) {
  if (const char* next = TakeLandgenLine(at, end, t, prev, item)) return next;
  const char* p = SkipBlanksFrom(at, end);
  const size_t left = static_cast<size_t>(end - p);
  if (left >= 9 && std::memcmp(p, "Material:", 9) == 0) {
    if (prev.kind != ItemKind::Face) return nullptr;
    p = SkipBlanksFrom(p + 9, end);
    if (p == end || *p != '"') return nullptr;
    const char* name = ++p;
    while (p < end && *p != '"' && *p != '\n') ++p;
    if (p == end || *p != '"') return nullptr;
    const int known = KnownMaterial(std::string_view(name, static_cast<size_t>(p - name)));
    const char* next = known >= 0 ? NextLineAfter(p + 1, end) : nullptr;
    if (!next) return nullptr;
    t.materials[prev.number] = static_cast<uint8_t>(known);
    item = {ItemKind::Material, prev.number};
    return next;
  }
  if (left >= 6 && std::memcmp(p, "Vertex", 6) == 0) {
    uint32_t k;
    if (prev.kind != ItemKind::Vertex || !(p = ReadCountAt(p + 6, end, k))) return nullptr;
    if (k != prev.number + 1 || k >= t.vertices || !(p = TakeColon(p, end))) return nullptr;
    float xyz[3];
    static constexpr char Axis[3] = {'X', 'Y', 'Z'};
    for (int a = 0; a < 3; ++a) {
      if (!(p = TakeLabel(p, end, Axis[a]))) return nullptr;
      p = ReadPlainDecimal(SkipBlanksFrom(p, end), end, xyz[a]);
      if (!p || !TokenEndsAt(p, end)) return nullptr;
    }
    const char* next = NextLineAfter(p, end);
    if (!next) return nullptr;
    std::memcpy(t.positions + size_t{k} * 3, xyz, sizeof xyz);
    item = {ItemKind::Vertex, k};
    return next;
  }
  if (left >= 4 && std::memcmp(p, "Face", 4) == 0) {
    uint32_t f;
    if ((prev.kind != ItemKind::Face && prev.kind != ItemKind::Material) || prev.number == UnknownFace ||
        !(p = ReadCountAt(p + 4, end, f)))
      return nullptr;
    if (f != prev.number + 1 || f >= t.faces || !(p = TakeColon(p, end))) return nullptr;
    uint32_t abc[3];
    static constexpr char Corner[3] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i) {
      if (!(p = TakeLabel(p, end, Corner[i])) || !(p = ReadCountAt(p, end, abc[i]))) return nullptr;
      if (abc[i] >= t.vertices || !TokenEndsAt(p, end)) return nullptr;
    }
    // The edge flags: all three or none.
    p = SkipBlanksFrom(p, end);
    if (end - p >= 3 && p[0] == 'A' && p[1] == 'B' && p[2] == ':') {
      static constexpr char Edge[3][3] = {{'A', 'B', ':'}, {'B', 'C', ':'}, {'C', 'A', ':'}};
      for (int i = 0; i < 3; ++i) {
        p = SkipBlanksFrom(p, end);
        uint32_t flag;
        if (end - p < 3 || std::memcmp(p, Edge[i], 3) != 0 || !(p = ReadCountAt(p + 3, end, flag)) ||
            !TokenEndsAt(p, end))
          return nullptr;
      }
    }
    const char* next = NextLineAfter(p, end);
    if (!next) return nullptr;
    StoreFace(t, f, abc);
    t.materials[f] = NoMaterial;
    item = {ItemKind::Face, f};
    return next;
  }
  return nullptr;
}

void ParseListPart(ListPart& part, const ListTargets& t) {
  const char* at = part.begin;
  uint64_t line = 0;
  Item prev;  // None: the part's first item is checked against the part before it
  while (at < part.end) {
    Item usual;
    if (const char* next = TakeUsualLine(at, part.end, t, prev, usual)) {
      part.last = prev = usual;
      ++line;
      at = next;
      continue;
    }
    const char* nl = static_cast<const char*>(std::memchr(at, '\n', part.end - at));
    const char* stop = nl ? nl : part.end;
    Cursor c{at, stop};
    if (c.end > c.at && c.end[-1] == '\r') --c.end;
    Item item;
    std::string_view material;
    std::string why = ParseListLine(c, t, item, material);
    if (why.empty() && item.kind != ItemKind::None) {
      if (item.kind == ItemKind::Material) item.number = prev.kind == ItemKind::Face ? prev.number : UnknownFace;
      // The usual orders first, without building a message.
      const bool usual = (item.kind == ItemKind::Vertex && prev.kind == ItemKind::Vertex &&
                          item.number == prev.number + 1 && item.number < t.vertices) ||
                         (item.kind == ItemKind::Material && prev.kind == ItemKind::Face) ||
                         (item.kind == ItemKind::Face && prev.kind == ItemKind::Material &&
                          item.number == prev.number + 1 && item.number < t.faces);
      if (usual) {
      } else if (prev.kind == ItemKind::Material && prev.number == UnknownFace &&
          part.after_leading.kind == ItemKind::None) {
        // The part began with a material line: its face is in the part before.
        part.after_leading = item;
        part.after_leading_line = line;
        if (item.kind == ItemKind::Material) item.number = UnknownFace;
      } else {
        why = CheckOrder(prev, item, t.vertices, t.faces);
      }
    }
    if (!why.empty()) {
      part.fault_line = line;
      part.fault = std::move(why);
      return;
    }
    if (item.kind != ItemKind::None) {
      if (item.kind == ItemKind::Material) {
        int known = KnownMaterial(material);
        if (prev.kind == ItemKind::None) {
          part.leading_material = known;
          if (known < 0) part.leading_name = std::string(material);
        } else if (known >= 0) {
          t.materials[item.number] = static_cast<uint8_t>(known);
        } else {
          part.other_names.emplace_back(item.number, std::string(material));
        }
      }
      if (part.first.kind == ItemKind::None) {
        part.first = item;
        part.first_line = line;
      }
      part.last = item;
      prev = item;
    }
    ++line;
    if (!nl) break;
    at = nl + 1;
  }
  part.lines = line;
  AddProgress(static_cast<uint64_t>(part.end - part.begin));
}

// ---------------------------------------------------------------------------------------
// The header: everything up to "Vertex list:".

struct HeaderLine {
  const char* at;
  const char* end;   // without the line end
  const char* next;  // start of the next line, or the text's end
};

HeaderLine LineAt(std::string_view text, size_t pos) {
  const char* begin = text.data() + pos;
  const char* stop = text.data() + text.size();
  const char* nl = static_cast<const char*>(std::memchr(begin, '\n', stop - begin));
  HeaderLine l{begin, nl ? nl : stop, nl ? nl + 1 : stop};
  if (l.end > l.at && l.end[-1] == '\r') --l.end;
  return l;
}

// Material numbers for names other than the four, in the order first met.
uint8_t OtherMaterial(Landscape& land, const std::string& name, ReadFault& fault, bool& ok) {
  for (size_t m = 4; m < land.materials.size(); ++m)
    if (land.materials[m] == name) return static_cast<uint8_t>(m);
  if (land.materials.size() == MaxMaterials) {
    fault.text = "more than " + std::to_string(MaxMaterials) + " material names";
    ok = false;
    return NoMaterial;
  }
  land.materials.push_back(name);
  return static_cast<uint8_t>(land.materials.size() - 1);
}

void FindGridShape(Landscape& land);

// Where the text is: all of it in memory, or a regular file of which only the start is in
// memory and the rest is read part by part, each part by the thread that parses it into a
// buffer of its own (so the file never counts towards the memory in use, and no pages are
// mapped and let go: letting go of a mapped file's pages stops every core for a moment to
// forget their addresses, and cost a fifth of the run's time).
struct SceneText {
  std::string_view head;  // the whole text, or the file's start, up to a line end
  int fd = -1;            // the file, when head is only its start
  uint64_t size = 0;      // the size of the whole text
  bool Partial() const { return head.size() < size; }
};

// The bytes [from, upto) of the file, with buffer holding [from, from + have).
bool ReadFileBytes(const SceneText& text, uint64_t from, uint64_t upto, FillVector<char>& buffer, size_t& have) {
  if (upto <= from + have) return true;
  buffer.resize(static_cast<size_t>(upto - from));
  while (from + have < upto) {
    ssize_t got = pread(text.fd, buffer.data() + have, static_cast<size_t>(upto - from - have),
                        static_cast<off_t>(from + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;  // the file is shorter than it was
      return false;
    }
    have += static_cast<size_t>(got);
  }
  return true;
}

// Why a read failed, for the message.
std::string ReadFailure(int error) {
  return error ? std::strerror(error) : "the file became shorter while it was read";
}

// Parses a scene. With a partial text, need_all is set (and false given) when the header
// does not end within the text's head: the caller then reads the whole file.
bool ParseScene(const SceneText& scene, Landscape& land, ReadFault& fault, bool& need_all) {
  const std::string_view text = scene.head;
  need_all = false;
  size_t pos = 0;
  uint64_t line = 0;
  bool named = false, counted = false;
  uint32_t vertices = 0, faces = 0;
  uint64_t counts_line = 0;
  for (;;) {
    if (pos >= text.size() && scene.Partial()) {
      need_all = true;
      return false;
    }
    if (pos >= text.size()) {
      fault = {line, counted ? "the file ends before the vertex list" : "the file ends before the Tri-mesh line"};
      return false;
    }
    HeaderLine l = LineAt(text, pos);
    ++line;
    pos = l.next - text.data();
    Cursor c{l.at, l.end};
    SkipBlanks(c);
    if (c.at == c.end) continue;
    if (Take(c, "Ambient light color:")) {
      if (named) {
        fault = {line, "the ambient light line after the named object"};
        return false;
      }
      continue;
    }
    if (Take(c, "Named object:")) {
      if (named) {
        fault = {line, "a second named object (only one mesh is read)"};
        return false;
      }
      SkipBlanks(c);
      const char* close = c.end;
      while (close > c.at && close[-1] != '"') --close;
      if (c.at == c.end || *c.at != '"' || close - 1 <= c.at) {
        fault = {line, "the object's name is not in double quotes"};
        return false;
      }
      land.object_name.assign(c.at + 1, close - 1);
      c.at = close;
      if (!AtLineEnd(c)) {
        fault = {line, "stray text after the object's name, found " + Shown(c)};
        return false;
      }
      named = true;
      continue;
    }
    if (Take(c, "Tri-mesh,")) {
      if (!named) {
        fault = {line, "the Tri-mesh line before the named object"};
        return false;
      }
      if (counted) {
        fault = {line, "a second Tri-mesh line (only one mesh is read)"};
        return false;
      }
      if (!Take(c, "Vertices:") || !TakeCount(c, vertices) || !Take(c, "Faces:") ||
          !TakeCount(c, faces) || !AtLineEnd(c)) {
        fault = {line, "the Tri-mesh line is not 'Tri-mesh, Vertices: N Faces: M'"};
        return false;
      }
      counted = true;
      counts_line = line;
      continue;
    }
    if (Take(c, "Vertex list:")) {
      if (!counted) {
        fault = {line, "the vertex list before the Tri-mesh line"};
        return false;
      }
      if (!AtLineEnd(c)) {
        fault = {line, "stray text after 'Vertex list:', found " + Shown(c)};
        return false;
      }
      break;
    }
    fault = {line, named ? "unexpected text " + Shown(c) : "not a 3D Studio scene: unexpected text " + Shown(c)};
    return false;
  }
  if (vertices == 0 || faces == 0) {
    fault = {counts_line, vertices == 0 ? "a mesh without vertices" : "a mesh without faces"};
    return false;
  }
  // Every vertex and face line takes a dozen bytes at least: counts that the rest of the
  // file cannot hold are refused before anything is made for them.
  const uint64_t rest = scene.size - pos;
  constexpr uint64_t ShortestLine = 12;
  if ((uint64_t{vertices} + faces) * ShortestLine > rest) {
    fault = {counts_line, "the header's " + std::to_string(vertices) + " vertices and " +
                              std::to_string(faces) + " faces do not fit in the rest of the file (" +
                              std::to_string(rest) + " bytes): the file is cut short"};
    return false;
  }

  land.vertex_count = vertices;
  land.face_count = faces;
  land.positions.Resize(size_t{vertices} * 3);
  land.face_material.Resize(faces);
  land.materials.assign(SceneMaterialNames, SceneMaterialNames + 4);
  FaceStore store;
  store.faces = faces;
  store.corners = &land.faces;
  const uint32_t n = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(vertices))));
  if (n >= 2 && uint64_t{n} * n == vertices && faces == 2 * uint64_t{n - 1} * (n - 1)) {
    store.grid_n = n;
  } else {
    land.faces.Resize(size_t{faces} * 3);
    store.made = land.faces.begin();
  }
  ListTargets targets{vertices, faces, land.positions.begin(), &store, land.face_material.begin()};

  // Parts of about a megabyte, each from the first line that starts in its megabyte to the
  // first that starts in the next one. Each part finds its own ends, so the text is touched
  // only by the thread that parses it.
  constexpr size_t PartBytes = size_t{1} << 20;
  const uint64_t body_size = scene.size - pos;
  std::vector<ListPart> parts((body_size + PartBytes - 1) / PartBytes);
  // In memory: the part's lines in the text.
  const char* body = text.data() + pos;
  const char* body_end = text.data() + text.size();
  auto line_start_from = [&](size_t offset) {
    if (offset == 0) return body;
    if (offset >= body_size) return body_end;
    const char* nl = static_cast<const char*>(std::memchr(body + offset - 1, '\n', body_size - offset + 1));
    return nl ? nl + 1 : body_end;
  };
  // From the file: the part's lines read into a buffer of the thread's, from the byte
  // before its megabyte (which tells whether a line starts there) on, as far as its last
  // line goes. The buffers are taken from a pool and given back after the part, so there
  // are no more of them than threads.
  std::vector<std::unique_ptr<FillVector<char>>> pool;
  std::mutex pool_lock;
  auto read_part = [&](size_t i, ListPart& part, FillVector<char>& buffer) {
    const uint64_t from = i == 0 ? 0 : i * PartBytes - 1;  // in the body
    size_t have = 0;
    auto read_to = [&](uint64_t upto) {
      return ReadFileBytes(scene, pos + from, pos + std::min(upto, body_size), buffer, have);
    };
    // The line start at or after offset, as an index into the buffer.
    auto line_start = [&](uint64_t offset, size_t& index) {
      if (offset == 0) return index = 0, true;
      if (offset >= body_size) return index = static_cast<size_t>(body_size - from), read_to(body_size);
      for (size_t scan = static_cast<size_t>(offset - 1 - from);;) {
        if (scan < have) {
          if (const void* nl = std::memchr(buffer.data() + scan, '\n', have - scan))
            return index = static_cast<size_t>(static_cast<const char*>(nl) - buffer.data()) + 1, true;
          scan = have;
        }
        if (from + have >= body_size) return index = have, true;
        if (!read_to(from + have + PartBytes)) return false;
      }
    };
    size_t begin = 0, end = 0;
    if (!read_to((i + 1) * PartBytes + (PartBytes >> 4)) || !line_start(i * PartBytes, begin) ||
        !line_start((i + 1) * PartBytes, end)) {
      part.read_error = errno;
      part.read_failed = true;
      return;
    }
    part.begin = buffer.data() + begin;
    part.end = buffer.data() + std::max(begin, end);
  };
  RunParts(parts.size(), [&](size_t i) {
    ListPart& part = parts[i];
    if (!scene.Partial()) {
      part.begin = line_start_from(i * PartBytes);
      part.end = std::max(part.begin, line_start_from((i + 1) * PartBytes));
      ParseListPart(part, targets);
      return;
    }
    std::unique_ptr<FillVector<char>> buffer;
    {
      std::lock_guard<std::mutex> hold(pool_lock);
      if (!pool.empty()) buffer = std::move(pool.back()), pool.pop_back();
    }
    if (!buffer) buffer = std::make_unique<FillVector<char>>();
    read_part(i, part, *buffer);
    if (!part.read_failed) ParseListPart(part, targets);
    part.begin = part.end = nullptr;  // the buffer is the next part's
    std::lock_guard<std::mutex> hold(pool_lock);
    pool.push_back(std::move(buffer));
  });

  // The parts in order: each must follow the one before it.
  Item prev{ItemKind::Start, 0};
  uint64_t first_line = line + 1;  // line of the part's start
  for (ListPart& part : parts) {
    if (part.read_failed) {
      fault = {0, ReadFailure(part.read_error)};
      return false;
    }
    bool boundary_first = part.first.kind != ItemKind::None && part.first_line <= part.fault_line;
    if (boundary_first) {
      Item first = part.first;
      if (first.kind == ItemKind::Material) first.number = prev.kind == ItemKind::Face ? prev.number : UnknownFace;
      std::string why = CheckOrder(prev, first, vertices, faces);
      if (!why.empty()) {
        fault = {first_line + part.first_line, why};
        return false;
      }
      if (first.kind == ItemKind::Material) {
        if (part.leading_material >= 0) {
          land.face_material[first.number] = static_cast<uint8_t>(part.leading_material);
        } else {
          part.other_names.insert(part.other_names.begin(), {first.number, part.leading_name});
        }
        if (part.last.kind == ItemKind::Material && part.last.number == UnknownFace) part.last.number = first.number;
        if (part.after_leading.kind != ItemKind::None) {
          std::string after = CheckOrder(first, part.after_leading, vertices, faces);
          if (!after.empty()) {
            fault = {first_line + part.after_leading_line, after};
            return false;
          }
        }
      }
    }
    if (!part.fault.empty()) {
      fault = {first_line + part.fault_line, part.fault};
      return false;
    }
    for (auto& [face, name] : part.other_names) {
      bool ok = true;
      uint8_t m = OtherMaterial(land, name, fault, ok);
      if (!ok) {
        fault.line = 0;
        return false;
      }
      land.face_material[face] = m;
    }
    if (part.last.kind != ItemKind::None) prev = part.last;
    first_line += part.lines;
  }
  std::string why = CheckEnd(prev, vertices, faces);
  if (!why.empty()) {
    fault = {std::max(line, first_line - 1), why};  // the file's last line
    return false;
  }
  FindGridShape(land);
  return true;
}

// ---------------------------------------------------------------------------------------
// What the mesh is: a square grid or not, its lowest and highest points.

void FindGridShape(Landscape& land) {
  const float* p = land.positions.begin();
  const size_t count = land.vertex_count;
  std::atomic<bool> grid{true};
  struct Range {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
  };
  std::vector<Range> ranges(ThreadCount() * 4 + 2);
  std::atomic<size_t> range_slot{0};
  const uint32_t n = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(count))));
  const bool square = n >= 2 && uint64_t{n} * n == count;
  for (uint32_t x = 1; square && x < n; ++x)
    if (!(p[x * 3] > p[(x - 1) * 3]) || p[x * 3 + 1] != p[1]) grid = false;
  RunRanges(count, 65536, [&](size_t begin, size_t end) {
    Range r;
    bool ok = square;
    for (size_t k = begin; k < end; ++k) {
      float z = p[k * 3 + 2];
      r.low = std::min(r.low, z);
      r.high = std::max(r.high, z);
      if (ok) {
        size_t x = k % n, y = k / n;
        ok = p[k * 3] == p[x * 3] && p[k * 3 + 1] == p[y * n * 3 + 1] &&
             (y == 0 || p[k * 3 + 1] > p[(k - n) * 3 + 1]);
      }
    }
    if (!ok) grid = false;
    ranges[range_slot++] = r;
  });
  Range all;
  for (const Range& r : ranges) {
    all.low = std::min(all.low, r.low);
    all.high = std::max(all.high, r.high);
  }
  land.zmin = all.low;
  land.zmax = all.high;
  land.grid_size = square && grid ? n : 0;

  land.has_materials = false;
  std::atomic<bool> named{false};
  RunRanges(land.face_count, 1 << 18, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; ++f)
      if (land.face_material[f] != NoMaterial) {
        named = true;
        return;
      }
  });
  land.has_materials = named;

  // Faces left out by the reader are the grid's; on vertices that are no grid they are
  // made after all.
  if (land.faces.size == 0) {
    land.faces_follow_grid = land.grid_size != 0;
    if (!land.faces_follow_grid) MakeGridFaces(n, land.faces);
    return;
  }
  land.faces_follow_grid = false;
  if (land.grid_size == 0 || land.face_count != 2 * uint64_t{n - 1} * (n - 1)) return;
  std::atomic<bool> follows{true};
  const uint32_t* f = land.faces.begin();
  RunRanges(n - 1, 16, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end && follows; ++y)
      for (uint32_t x = 0; x + 1 < n; ++x) {
        const uint32_t* cell = f + (y * (n - 1) + x) * 6;
        const uint32_t k = static_cast<uint32_t>(y * n + x);
        if (cell[0] != k || cell[1] != k + 1 || cell[2] != k + n || cell[3] != k + 1 ||
            cell[4] != k + n + 1 || cell[5] != k + n) {
          follows = false;
          return;
        }
      }
  });
  land.faces_follow_grid = follows;
}

// Parses an include file; size is the whole file's, text all of it unless that is too big.
bool ParseInclude(std::string_view text, uint64_t size, Landscape& land, ReadFault& fault) {
  if (size > MapIncludeMaxBytes) {
    fault = {0, "larger than 64 MiB: not a height-map include file"};
    return false;
  }
  std::vector<uint8_t> map(MapIncludeValues);
  MapIncludeFault map_fault;
  if (!ParseMapInclude(text, map.data(), map_fault)) {
    fault = {map_fault.line, map_fault.text};
    return false;
  }
  constexpr uint32_t N = 256;
  land.from_include = true;
  land.object_name = "Fractal Mtn";
  land.vertex_count = N * N;
  land.face_count = 2 * (N - 1) * (N - 1);
  land.positions.Resize(size_t{N} * N * 3);
  // The map's row 0 is north: it becomes the grid's last row, at the largest Y, so that
  // the grid rises in Y row by row and its faces face up, as a scene's do.
  for (uint32_t k = 0; k < N * N; ++k) {
    const uint32_t x = k % N, y = k / N;
    land.positions[k * 3] = static_cast<float>(x);
    land.positions[k * 3 + 1] = static_cast<float>(y);
    land.positions[k * 3 + 2] = static_cast<float>(map[(N - 1 - y) * N + x]);
  }
  MakeGridFaces(N, land.faces);
  land.face_material.Resize(land.face_count);
  std::fill(land.face_material.begin(), land.face_material.end(), NoMaterial);
  land.materials.assign(SceneMaterialNames, SceneMaterialNames + 4);
  FindGridShape(land);
  return true;
}

// ---------------------------------------------------------------------------------------
// The input: a regular file, read as it is parsed, or the bytes of standard input or a pipe.

struct InputText {
  int fd = -1;             // a regular file, when not read whole
  uint64_t size = 0;       // its size
  FillVector<char> bytes;  // the file's start, or all of standard input or a pipe
  ~InputText() {
    if (fd >= 0) close(fd);
  }
};

// The start of a regular file that is read in parts: enough for the header of any scene
// landgen writes, cut after its last line end.
constexpr size_t HeadBytes = size_t{1} << 16;

bool ReadRange(int fd, uint64_t from, size_t count, FillVector<char>& into, std::string& why) {
  size_t have = 0;
  into.clear();
  if (!ReadFileBytes(SceneText{{}, fd, 0}, from, from + count, into, have)) {
    why = ReadFailure(errno);
    return false;
  }
  return true;
}

bool LoadInput(const std::string& path, InputText& input, std::string& why) {
  int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
    close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    input.fd = fd;
    input.size = static_cast<uint64_t>(st.st_size);
    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    return ReadRange(fd, 0, static_cast<size_t>(std::min<uint64_t>(input.size, HeadBytes)), input.bytes, why);
  }
  // A pipe, a device or an empty file (which may be a device's view): read to the end.
  size_t used = 0;
  input.bytes.resize(size_t{1} << 20);
  for (;;) {
    if (used == input.bytes.size()) input.bytes.resize(input.bytes.size() * 2);
    ssize_t got = read(fd, input.bytes.data() + used, input.bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    AddProgress(static_cast<uint64_t>(got));
  }
  close(fd);
  input.bytes.resize(used);
  input.size = used;
  return true;
}

}  // namespace

void MakeGridFaces(uint32_t n, Block<uint32_t>& faces) {
  const size_t cells = size_t{n - 1} * (n - 1);
  faces.Resize(cells * 6);
  uint32_t* f = faces.begin();
  RunRanges(n - 1, 16, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x + 1 < n; ++x) {
        uint32_t* cell = f + (y * (n - 1) + x) * 6;
        const uint32_t k = static_cast<uint32_t>(y * n + x);
        cell[0] = k;
        cell[1] = k + 1;
        cell[2] = k + n;
        cell[3] = k + 1;
        cell[4] = k + n + 1;
        cell[5] = k + n;
      }
  });
}

namespace {

// Parses the text, which is whole unless scene.fd is set. need_all is set (and false
// given) when the start of a file is not enough to tell its format and header.
bool ParseText(const SceneText& scene, Landscape& land, ReadFault& fault, bool& need_all) {
  land = Landscape{};
  need_all = false;
  const std::string_view text = scene.head;
  // The first line that is not blank tells the format.
  size_t pos = 0;
  uint64_t line = 1;
  while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == '\r' || text[pos] == '\n')) {
    if (text[pos] == '\n') ++line;
    ++pos;
  }
  if (pos == text.size() && scene.Partial()) {
    need_all = true;
    return false;
  }
  if (pos == text.size()) {
    fault = {0, text.empty() ? "empty file" : "only blank lines: not a landscape"};
    return false;
  }
  std::string_view first = text.substr(pos, 24);
  if (first.starts_with("Ambient light color:") || first.starts_with("Named object:"))
    return ParseScene(scene, land, fault, need_all);
  if (first.starts_with(";") || first.starts_with(".fardata")) {
    if (scene.Partial() && scene.size <= MapIncludeMaxBytes) {
      need_all = true;
      return false;
    }
    return ParseInclude(text, scene.size, land, fault);
  }
  HeaderLine l = LineAt(text, pos);
  fault = {line, "not a 3D Studio scene or a height-map include file: it starts with " +
                     Shown(Cursor{l.at, l.end})};
  return false;
}

}  // namespace

bool ParseLandscape(std::string_view text, Landscape& land, ReadFault& fault) {
  bool need_all;
  return ParseText(SceneText{text, -1, text.size()}, land, fault, need_all);
}

bool ReadLandscape(const std::string& path, Landscape& land, std::string& message) {
  const std::string name = path == "-" ? "(standard input)" : path;
  InputText input;
  std::string why;
  SetProgressStep("reading " + name, 0);
  if (!LoadInput(path, input, why)) {
    message = name + ": " + why;
    return false;
  }
  SetProgressStep("reading " + name, input.size);
  // A file is parsed from its start (cut after its last whole line) and read in parts;
  // one whose start does not hold its header is read whole first.
  std::string_view head(input.bytes.data(), input.bytes.size());
  if (input.fd >= 0 && head.size() < input.size) {
    size_t last = head.rfind('\n');
    head = head.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  ReadFault fault;
  bool need_all = false;
  bool ok = ParseText(SceneText{head, input.fd, input.size}, land, fault, need_all);
  if (need_all) {
    if (!ReadRange(input.fd, 0, static_cast<size_t>(input.size), input.bytes, why)) {
      message = name + ": " + why;
      return false;
    }
    AddProgress(input.size);
    const std::string_view all(input.bytes.data(), input.bytes.size());
    ok = ParseText(SceneText{all, -1, all.size()}, land, fault, need_all);
  }
  if (!ok) {
    message = name + (fault.line ? ":" + std::to_string(fault.line) : std::string()) + ": " + fault.text;
    return false;
  }
  return true;
}
