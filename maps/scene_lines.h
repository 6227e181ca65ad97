// The grammar of the lines of a scene's lists (after "Vertex list:"): what one line holds,
// which line may follow which, and what is wrong when one may not.
//
// Two readers of one grammar, side by side in scene_lines.cpp: ReadListLine takes any line
// the grammar allows and names what is wrong with any other; ReadUsualLine is the short
// path for the lines a list is made of (a vertex after the vertex before it, a face after
// the face or material line before it, a material of landgen's four after its face),
// exact bytes of landgen's first. The short path takes only lines ReadListLine takes, with
// the same values, and builds no message: any other line is left to ReadListLine.
//
// Neither reader writes anywhere but into the ListLine it is given; storing the values is
// the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene_cursor.h"

// A list line longer than this (its bytes before the "\n") is refused: so a line end is
// always within reach of a line's start, and no reader scans on for it.
constexpr size_t MaxListLineBytes = size_t{1} << 16;

enum class ItemKind : uint8_t { None, Start, Vertex, FaceList, Face, Material };

// A line that is an item of the lists. number is the vertex's or face's number, below the
// header's count; for a material line the number of the face it follows, which the line
// itself does not tell (the reader of the lines sets it from the item before).
struct Item {
  ItemKind kind = ItemKind::None;
  uint32_t number = 0;
};

// The header's counts.
struct ListCounts {
  uint32_t vertices = 0;
  uint32_t faces = 0;
};

// What one line of the lists holds.
struct ListLine {
  Item item;              // kind None for a blank or "Smoothing:" line
  float xyz[3];           // a vertex's position
  uint32_t abc[3];        // a face's corners, each below the vertex count
  int material = -1;      // a material line's material: one of the four, or -1 ...
  std::string_view name;  // ... with its name (a view into the line)
};

// The material of a name: one of the four, or -1.
int KnownMaterial(std::string_view name);

// Reads the line c (without its line end). Gives the fault's text, or empty with line set.
std::string ReadListLine(Cursor c, ListCounts counts, ListLine& line);

// Reads the usual line at `at` that follows prev (whose number is below its count), not
// reading past end. Gives the start of the next line (end when the line ends there) with
// line set, or nullptr to leave the line to ReadListLine. The line's length is not
// checked against MaxListLineBytes: that is the caller's.
const char* ReadUsualLine(const char* at, const char* end, ListCounts counts, Item prev, ListLine& line);

// Why cur cannot follow prev, or empty when it can. A material cur is taken as the
// material of prev when prev is a face (its number is not looked at).
std::string CheckOrder(Item prev, Item cur, ListCounts counts);

// Why the lists cannot end after last, or empty when they are complete.
std::string CheckEnd(Item last, ListCounts counts);

// The fault of a line longer than MaxListLineBytes.
std::string LineTooLong();
