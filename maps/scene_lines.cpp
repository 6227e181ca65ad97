#include "scene_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "float_chars.h"
#include "materials.h"
#include "plain_decimal.h"

// ---------------------------------------------------------------------------------------
// The words and numbers of a line.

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

const char* TakeFloat(Cursor& c, float& value) {
  SkipBlanks(c);
  const char* stop = c.at;
  while (stop < c.end && !IsBlank(*stop)) ++stop;
  if (stop == c.at) return "is missing";
  char first = *c.at == '-' ? (stop - c.at > 1 ? c.at[1] : ' ') : *c.at;
  if (!((first >= '0' && first <= '9') || first == '.')) return "is not a number";
  auto [next, error] = ReadFloatChars(c.at, stop, value);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a float. The same decimal read by strtof (correctly
    // rounded, and the program keeps the "C" locale) tells which: too small is the zero
    // it rounds to, with its sign.
    const float rounded = std::strtof(std::string(c.at, next).c_str(), nullptr);
    if (std::isinf(rounded)) return "is beyond the float range";
    value = rounded;
    error = std::errc();
  }
  if (error != std::errc() || next != stop) return "is not a number";
  if (!std::isfinite(value)) return "is not a finite number";
  c.at = stop;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Which line may follow which.

namespace {

std::string Num(uint32_t n) { return std::to_string(n); }

std::string CheckAfterVertex(Item prev, Item cur, ListCounts n) {
  if (cur.kind == ItemKind::Vertex) {
    if (prev.number + 1 == n.vertices) return "more vertices than the " + Num(n.vertices) + " of the header";
    if (cur.number == prev.number + 1) return {};
    return "vertex " + Num(cur.number) + " where vertex " + Num(prev.number + 1) + " was expected";
  }
  if (cur.kind == ItemKind::FaceList) {
    if (prev.number + 1 == n.vertices) return {};
    return "the vertex list ends after " + Num(prev.number + 1) + " vertices, the header says " + Num(n.vertices);
  }
  if (cur.kind == ItemKind::Face) return "a face before 'Face list:'";
  return "a material line in the vertex list";
}

std::string CheckAfterFace(Item prev, Item cur, ListCounts n) {
  if (cur.kind == ItemKind::Face) {
    if (prev.number + 1 == n.faces) return "more faces than the " + Num(n.faces) + " of the header";
    if (cur.number == prev.number + 1) return {};
    return "face " + Num(cur.number) + " where face " + Num(prev.number + 1) + " was expected";
  }
  if (cur.kind == ItemKind::Material) {
    if (prev.kind == ItemKind::Face) return {};
    return "a second material for face " + Num(prev.number);
  }
  if (cur.kind == ItemKind::Vertex) return "a vertex after 'Face list:'";
  return "a second 'Face list:'";
}

}  // namespace

std::string CheckOrder(Item prev, Item cur, ListCounts n) {
  switch (prev.kind) {
    case ItemKind::None:
      return {};
    case ItemKind::Start:
      if (cur.kind == ItemKind::Vertex && cur.number == 0) return {};
      if (cur.kind == ItemKind::Vertex) return "vertex " + Num(cur.number) + " where vertex 0 was expected";
      return "the vertex list is empty, the header says " + Num(n.vertices) + " vertices";
    case ItemKind::Vertex:
      return CheckAfterVertex(prev, cur, n);
    case ItemKind::FaceList:
      if (cur.kind == ItemKind::Face && cur.number == 0) return {};
      if (cur.kind == ItemKind::Face) return "face " + Num(cur.number) + " where face 0 was expected";
      if (cur.kind == ItemKind::Vertex) return "a vertex after 'Face list:'";
      if (cur.kind == ItemKind::FaceList) return "a second 'Face list:'";
      return "a material line before any face";
    case ItemKind::Face:
    case ItemKind::Material:
      return CheckAfterFace(prev, cur, n);
  }
  return {};
}

std::string CheckEnd(Item last, ListCounts n) {
  switch (last.kind) {
    case ItemKind::Face:
    case ItemKind::Material:
      if (last.number + 1 == n.faces) return {};
      return "the file ends after face " + Num(last.number) + " of the " + Num(n.faces) + " in the header";
    case ItemKind::FaceList:
      return "the file ends after 'Face list:', the header says " + Num(n.faces) + " faces";
    case ItemKind::Vertex:
      return "the file ends after vertex " + Num(last.number) + " of the " + Num(n.vertices) + " in the header";
    default:
      return "the file ends before the vertex list";
  }
}

std::string LineTooLong() { return "a line longer than " + std::to_string(MaxListLineBytes) + " bytes"; }

int KnownMaterial(std::string_view name) {
  static const std::string_view Names[4] = {SceneMaterialNames[0], SceneMaterialNames[1], SceneMaterialNames[2],
                                            SceneMaterialNames[3]};
  for (int m = 0; m < 4; ++m)
    if (name.size() == Names[m].size() && name[0] == Names[m][0] && name == Names[m]) return m;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Any line the grammar allows, with a message for any other.

namespace {

std::string Found(const std::string& what, const Cursor& at) { return what + ", found " + Shown(at); }

// After "Material:".
std::string ReadMaterialLine(Cursor c, ListLine& line) {
  SkipBlanks(c);
  if (c.at == c.end || *c.at != '"') return Found("'\"' expected after 'Material:'", c);
  const char* name = c.at + 1;
  const char* close = name;
  while (close < c.end && *close != '"') ++close;
  if (close == c.end) return "the material name has no closing '\"'";
  c.at = close + 1;
  if (!AtLineEnd(c)) return Found("stray text after the material name", c);
  line.name = std::string_view(name, close - name);
  line.material = KnownMaterial(line.name);
  line.item = {ItemKind::Material, 0};
  return {};
}

// After "Vertex".
std::string ReadVertexLine(Cursor c, ListCounts n, ListLine& line) {
  if (Take(c, "list:")) return "a second 'Vertex list:'";
  uint32_t k;
  if (!TakeCount(c, k)) return Found("a vertex number expected after 'Vertex'", c);
  if (!Take(c, ":")) return Found("':' expected after the vertex number", c);
  if (k >= n.vertices) return "vertex " + Num(k) + " beyond the " + Num(n.vertices) + " of the header";
  static const char Axis[3] = {'X', 'Y', 'Z'};
  for (int a = 0; a < 3; ++a) {
    SkipBlanks(c);
    if (c.end - c.at < 2 || c.at[0] != Axis[a] || c.at[1] != ':')
      return Found("vertex " + Num(k) + ": '" + Axis[a] + ":' expected", c);
    c.at += 2;
    Cursor number = c;
    if (const char* why = TakeFloat(c, line.xyz[a]))
      return "vertex " + Num(k) + ": " + std::string(1, Axis[a]) + " " + why +
             (std::string_view(why) == "is missing" ? "" : ": " + Shown(number));
  }
  if (!AtLineEnd(c)) return Found("vertex " + Num(k) + ": stray text", c);
  line.item = {ItemKind::Vertex, k};
  return {};
}

// The edge flags of face f, when written: all three, taken and not used.
std::string ReadEdgeFlags(Cursor& c, uint32_t f) {
  static const char* const Edge[3] = {"AB:", "BC:", "CA:"};
  for (int i = 0; i < 3; ++i) {
    SkipBlanks(c);
    if (c.end - c.at < 3 || std::memcmp(c.at, Edge[i], 3) != 0) {
      if (i == 0) break;
      return Found("face " + Num(f) + ": '" + Edge[i] + "' expected", c);
    }
    c.at += 3;
    uint32_t flag;
    Cursor number = c;
    if (!TakeCount(c, flag)) return "face " + Num(f) + ": " + std::string(Edge[i], 2) + " is not a number: " + Shown(number);
  }
  return {};
}

// After "Face".
std::string ReadFaceLine(Cursor c, ListCounts n, ListLine& line) {
  if (Take(c, "list:")) {
    if (!AtLineEnd(c)) return Found("stray text after 'Face list:'", c);
    line.item = {ItemKind::FaceList, 0};
    return {};
  }
  uint32_t f;
  if (!TakeCount(c, f)) return Found("a face number expected after 'Face'", c);
  if (!Take(c, ":")) return Found("':' expected after the face number", c);
  if (f >= n.faces) return "face " + Num(f) + " beyond the " + Num(n.faces) + " of the header";
  static const char Corner[3] = {'A', 'B', 'C'};
  for (int i = 0; i < 3; ++i) {
    SkipBlanks(c);
    if (c.end - c.at < 2 || c.at[0] != Corner[i] || c.at[1] != ':')
      return Found("face " + Num(f) + ": '" + Corner[i] + ":' expected", c);
    c.at += 2;
    Cursor number = c;
    if (!TakeCount(c, line.abc[i]))
      return "face " + Num(f) + ": " + std::string(1, Corner[i]) + " is not a vertex number: " + Shown(number);
    if (line.abc[i] >= n.vertices)
      return "face " + Num(f) + " names vertex " + Num(line.abc[i]) + ", the mesh has " + Num(n.vertices) + " vertices";
  }
  std::string why = ReadEdgeFlags(c, f);
  if (!why.empty()) return why;
  if (!AtLineEnd(c)) return Found("face " + Num(f) + ": stray text", c);
  line.item = {ItemKind::Face, f};
  return {};
}

}  // namespace

std::string ReadListLine(Cursor c, ListCounts n, ListLine& line) {
  line.item = {};
  SkipBlanks(c);
  if (c.at == c.end) return {};
  // Material lines first: with materials they are half the lines.
  if (StartsWith(c, "Material:")) return ReadMaterialLine(Cursor{c.at + 9, c.end}, line);
  if (StartsWith(c, "Vertex")) return ReadVertexLine(Cursor{c.at + 6, c.end}, n, line);
  if (StartsWith(c, "Face")) return ReadFaceLine(Cursor{c.at + 4, c.end}, n, line);
  if (StartsWith(c, "Smoothing:")) return {};
  if (StartsWith(c, "Named object:")) return "a second named object (only one mesh is read)";
  return "unexpected text " + Shown(c);
}

// ---------------------------------------------------------------------------------------
// The usual lines, on a short path that builds no message.

namespace {

[[gnu::always_inline]] inline const char* SkipBlanksFrom(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The line ends at p: the text's end, "\n", or "\r\n" (or a last "\r"), as ReadListLine's
// callers cut lines.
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

// A material line of one of the four names exactly as landgen writes it, after face prev.
[[gnu::always_inline]] inline const char* ReadLandgenMaterial(const char* p, const char* end, Item prev,
                                                              ListLine& line) {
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
  line.material = known;
  line.item = {ItemKind::Material, prev.number};
  return next;
}

// The line at `at` exactly as landgen writes it (its words and spaces, byte for byte): a
// first try before the general short path below, the same checks with the fixed words
// compared whole.
const char* ReadLandgenLine(const char* at, const char* end, ListCounts n, Item prev, ListLine& line) {
  const char* p = at;
  if (prev.kind == ItemKind::Face && (p = After(at, end, "Material:\""))) return ReadLandgenMaterial(p, end, prev, line);
  if (prev.kind == ItemKind::Vertex && (p = After(at, end, "Vertex "))) {
    uint32_t k;
    p = After(ReadCountHere(p, end, k), end, ":  X: ");
    if (!p || k != prev.number + 1 || k >= n.vertices) return nullptr;
    if (!(p = ReadPlainDecimal(p, end, line.xyz[0])) || !(p = After(p, end, "     Y: ")) ||
        !(p = ReadPlainDecimal(p, end, line.xyz[1])) || !(p = After(p, end, "     Z: ")) ||
        !(p = ReadPlainDecimal(p, end, line.xyz[2])))
      return nullptr;
    const char* next = NextLineHere(p, end);
    if (next) line.item = {ItemKind::Vertex, k};
    return next;
  }
  if ((prev.kind == ItemKind::Face || prev.kind == ItemKind::Material) && (p = After(at, end, "Face "))) {
    uint32_t f;
    uint32_t* abc = line.abc;
    p = After(ReadCountHere(p, end, f), end, ":    A:");
    p = After(ReadCountHere(p, end, abc[0]), end, " B:");
    p = After(ReadCountHere(p, end, abc[1]), end, " C:");
    p = After(ReadCountHere(p, end, abc[2]), end, " AB:1 BC:1 CA:1");
    const char* next = NextLineHere(p, end);
    if (!next || f != prev.number + 1 || f >= n.faces || abc[0] >= n.vertices || abc[1] >= n.vertices ||
        abc[2] >= n.vertices)
      return nullptr;
    line.item = {ItemKind::Face, f};
    return next;
  }
  return nullptr;
}

// After "Material:", in any spacing, one of the four names after face prev.
const char* ReadUsualMaterial(const char* p, const char* end, Item prev, ListLine& line) {
  if (prev.kind != ItemKind::Face) return nullptr;
  p = SkipBlanksFrom(p, end);
  if (p == end || *p != '"') return nullptr;
  const char* name = ++p;
  while (p < end && *p != '"' && *p != '\n') ++p;
  if (p == end || *p != '"') return nullptr;
  const int known = KnownMaterial(std::string_view(name, static_cast<size_t>(p - name)));
  const char* next = known >= 0 ? NextLineAfter(p + 1, end) : nullptr;
  if (!next) return nullptr;
  line.material = known;
  line.item = {ItemKind::Material, prev.number};
  return next;
}

// After "Vertex", in any spacing, the vertex after prev.
const char* ReadUsualVertex(const char* p, const char* end, ListCounts n, Item prev, ListLine& line) {
  uint32_t k;
  if (prev.kind != ItemKind::Vertex || !(p = ReadCountAt(p, end, k))) return nullptr;
  if (k != prev.number + 1 || k >= n.vertices || !(p = TakeColon(p, end))) return nullptr;
  static constexpr char Axis[3] = {'X', 'Y', 'Z'};
  for (int a = 0; a < 3; ++a) {
    if (!(p = TakeLabel(p, end, Axis[a]))) return nullptr;
    p = ReadPlainDecimal(SkipBlanksFrom(p, end), end, line.xyz[a]);
    if (!p || !TokenEndsAt(p, end)) return nullptr;
  }
  const char* next = NextLineAfter(p, end);
  if (next) line.item = {ItemKind::Vertex, k};
  return next;
}

// After "Face", in any spacing, the face after prev.
const char* ReadUsualFace(const char* p, const char* end, ListCounts n, Item prev, ListLine& line) {
  uint32_t f;
  if ((prev.kind != ItemKind::Face && prev.kind != ItemKind::Material) || !(p = ReadCountAt(p, end, f)))
    return nullptr;
  if (f != prev.number + 1 || f >= n.faces || !(p = TakeColon(p, end))) return nullptr;
  static constexpr char Corner[3] = {'A', 'B', 'C'};
  for (int i = 0; i < 3; ++i) {
    if (!(p = TakeLabel(p, end, Corner[i])) || !(p = ReadCountAt(p, end, line.abc[i]))) return nullptr;
    if (line.abc[i] >= n.vertices || !TokenEndsAt(p, end)) return nullptr;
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
  if (next) line.item = {ItemKind::Face, f};
  return next;
}

}  // namespace

const char* ReadUsualLine(const char* at, const char* end, ListCounts n, Item prev, ListLine& line) {
  if (const char* next = ReadLandgenLine(at, end, n, prev, line)) return next;
  const char* p = SkipBlanksFrom(at, end);
  const size_t left = static_cast<size_t>(end - p);
  if (left >= 9 && std::memcmp(p, "Material:", 9) == 0) return ReadUsualMaterial(p + 9, end, prev, line);
  if (left >= 6 && std::memcmp(p, "Vertex", 6) == 0) return ReadUsualVertex(p + 6, end, n, prev, line);
  if (left >= 4 && std::memcmp(p, "Face", 4) == 0) return ReadUsualFace(p + 4, end, n, prev, line);
  return nullptr;
}
