#include "height_tiles.h"

#include <charconv>
#include <numeric>

namespace {

bool ReadCount(const char* begin, const char* end, uint32_t& value) {
  auto [at, error] = std::from_chars(begin, end, value);
  return begin != end && error == std::errc() && at == end && value >= 1 && value <= MaxTilesAcross;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

bool ReadTileCounts(const std::string& text, uint32_t& columns, uint32_t& rows) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* s = text.data();
  return ReadCount(s, s + x, columns) && ReadCount(s + x + 1, s + text.size(), rows);
}

namespace {

// Why a square of side points does not divide into the counts, with the sides that would.
std::string RefuseSquare(uint32_t side, uint32_t columns, uint32_t rows) {
  const uint64_t step = std::lcm(uint64_t{columns}, uint64_t{rows});
  const uint64_t span = side > 0 ? side - 1 : 0;
  const std::string counts = std::to_string(columns) + "x" + std::to_string(rows);
  const uint64_t below = span / step * step + 1, above = (span / step + 1) * step + 1;
  std::string why = "--tiles " + counts + " needs a side of " + std::to_string(step) + "k + 1 points, which " +
                    std::to_string(side) + " is not: ";
  why += below > 1 ? "--size " + std::to_string(below) + " or --size " + std::to_string(above) + " would do"
                   : "--size " + std::to_string(above) + " would do";
  return why;
}

}  // namespace

bool PlanTiles(uint32_t width, uint32_t height, uint32_t columns, uint32_t rows, TileGrid& tiles, std::string& why) {
  const uint64_t across = width > 0 ? width - 1 : 0, down = height > 0 ? height - 1 : 0;
  const bool divides_across = across > 0 && across % columns == 0, divides_down = down > 0 && down % rows == 0;
  if (!divides_across || !divides_down) {
    if (width == height)
      why = RefuseSquare(width, columns, rows);
    else
      why = "--tiles " + std::to_string(columns) + "x" + std::to_string(rows) + " needs " +
            (divides_across ? "a height of " + std::to_string(rows) : "a width of " + std::to_string(columns)) +
            "k + 1 points, which " + std::to_string(divides_across ? height : width) + " is not";
    return false;
  }
  tiles.columns = columns;
  tiles.rows = rows;
  tiles.width = static_cast<uint32_t>(across / columns + 1);
  tiles.height = static_cast<uint32_t>(down / rows + 1);
  return true;
}

bool HasTilePattern(const std::string& pattern) {
  return pattern.find("{x}") != std::string::npos && pattern.find("{y}") != std::string::npos;
}

bool NamesTilePlace(const std::string& pattern) {
  return pattern.find("{x}") != std::string::npos || pattern.find("{y}") != std::string::npos;
}

std::string TileName(const std::string& pattern, uint32_t x, uint32_t y) {
  std::string name = pattern;
  ReplaceAll(name, "{x}", std::to_string(x));
  ReplaceAll(name, "{y}", std::to_string(y));
  return name;
}
