#include "scene_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "map_include.h"
#include "parallel.h"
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
  auto [next, error] = std::from_chars(c.at, stop, value);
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
};

struct ListTargets {
  uint32_t vertices, faces;
  float* positions;
  uint32_t* corners;
  uint8_t* materials;
};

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
    std::memcpy(t.corners + size_t{f} * 3, abc, sizeof abc);
    t.materials[f] = NoMaterial;
    item = {ItemKind::Face, f};
    return {};
  }
  if (StartsWith(c, "Smoothing:")) return {};
  if (StartsWith(c, "Named object:")) return "a second named object (only one mesh is read)";
  return "unexpected text " + Shown(c);
}

void ParseListPart(ListPart& part, const ListTargets& t) {
  const char* at = part.begin;
  uint64_t line = 0;
  Item prev;  // None: the part's first item is checked against the part before it
  while (at < part.end) {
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

bool ParseScene(std::string_view text, Landscape& land, ReadFault& fault, bool mapped) {
  size_t pos = 0;
  uint64_t line = 0;
  bool named = false, counted = false;
  uint32_t vertices = 0, faces = 0;
  uint64_t counts_line = 0;
  for (;;) {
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
  const size_t rest = text.size() - pos;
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
  land.faces.Resize(size_t{faces} * 3);
  land.face_material.Resize(faces);
  land.materials.assign(SceneMaterialNames, SceneMaterialNames + 4);
  ListTargets targets{vertices, faces, land.positions.begin(), land.faces.begin(),
                      land.face_material.begin()};

  // Parts of about a megabyte, each from the first line that starts in its megabyte to the
  // first that starts in the next one. Each part finds its own ends, so the text is touched
  // only by the thread that parses it.
  constexpr size_t PartBytes = size_t{1} << 20;
  const char* body = text.data() + pos;
  const char* body_end = text.data() + text.size();
  const size_t body_size = static_cast<size_t>(body_end - body);
  std::vector<ListPart> parts((body_size + PartBytes - 1) / PartBytes);
  auto line_start_from = [&](size_t offset) {
    if (offset == 0) return body;
    if (offset >= body_size) return body_end;
    const char* nl = static_cast<const char*>(std::memchr(body + offset - 1, '\n', body_size - offset + 1));
    return nl ? nl + 1 : body_end;
  };
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  RunParts(parts.size(), [&](size_t i) {
    ListPart& part = parts[i];
    part.begin = line_start_from(i * PartBytes);
    part.end = std::max(part.begin, line_start_from((i + 1) * PartBytes));
    ParseListPart(part, targets);
    // A mapped file's pages are let go once read (they stay in the page cache), so the
    // text never counts in full towards the memory in use.
    uintptr_t from = (reinterpret_cast<uintptr_t>(part.begin) + page - 1) & ~(page - 1);
    uintptr_t to = reinterpret_cast<uintptr_t>(part.end) & ~(page - 1);
    if (mapped && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  });

  // The parts in order: each must follow the one before it.
  Item prev{ItemKind::Start, 0};
  uint64_t first_line = line + 1;  // line of the part's start
  for (ListPart& part : parts) {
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

bool ParseInclude(std::string_view text, Landscape& land, ReadFault& fault) {
  if (text.size() > MapIncludeMaxBytes) {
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
  for (uint32_t k = 0; k < N * N; ++k) {
    land.positions[k * 3] = static_cast<float>(k % N);
    land.positions[k * 3 + 1] = static_cast<float>(k / N);
    land.positions[k * 3 + 2] = static_cast<float>(map[k]);
  }
  MakeGridFaces(N, land.faces);
  land.face_material.Resize(land.face_count);
  std::fill(land.face_material.begin(), land.face_material.end(), NoMaterial);
  land.materials.assign(SceneMaterialNames, SceneMaterialNames + 4);
  FindGridShape(land);
  return true;
}

// ---------------------------------------------------------------------------------------
// The input: a mapped file, or the bytes of standard input or a pipe.

struct InputText {
  const char* data = nullptr;
  size_t size = 0;
  void* mapped = nullptr;
  std::vector<char> copy;
  ~InputText() {
    if (mapped) munmap(mapped, size);
  }
};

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
    input.size = static_cast<size_t>(st.st_size);
    void* m = mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      madvise(m, input.size, MADV_WILLNEED);
      input.mapped = m;
      input.data = static_cast<const char*>(m);
      close(fd);
      return true;
    }
    input.size = 0;
  }
  // A pipe, a device or a file that cannot be mapped: read to the end.
  size_t used = 0;
  input.copy.resize(size_t{1} << 20);
  for (;;) {
    if (used == input.copy.size()) input.copy.resize(input.copy.size() * 2);
    ssize_t got = read(fd, input.copy.data() + used, input.copy.size() - used);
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
  input.data = input.copy.data();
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

bool ParseText(std::string_view text, Landscape& land, ReadFault& fault, bool mapped) {
  land = Landscape{};
  // The first line that is not blank tells the format.
  size_t pos = 0;
  uint64_t line = 1;
  while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == '\r' || text[pos] == '\n')) {
    if (text[pos] == '\n') ++line;
    ++pos;
  }
  if (pos == text.size()) {
    fault = {0, text.empty() ? "empty file" : "only blank lines: not a landscape"};
    return false;
  }
  std::string_view first = text.substr(pos, 24);
  if (first.starts_with("Ambient light color:") || first.starts_with("Named object:"))
    return ParseScene(text, land, fault, mapped);
  if (first.starts_with(";") || first.starts_with(".fardata")) return ParseInclude(text, land, fault);
  HeaderLine l = LineAt(text, pos);
  fault = {line, "not a 3D Studio scene or a height-map include file: it starts with " +
                     Shown(Cursor{l.at, l.end})};
  return false;
}

}  // namespace

bool ParseLandscape(std::string_view text, Landscape& land, ReadFault& fault) {
  return ParseText(text, land, fault, false);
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
  ReadFault fault;
  if (!ParseText(std::string_view(input.data, input.size), land, fault, input.mapped != nullptr)) {
    message = name + (fault.line ? ":" + std::to_string(fault.line) : std::string()) + ": " + fault.text;
    return false;
  }
  return true;
}
