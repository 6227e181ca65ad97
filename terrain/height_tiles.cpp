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

bool PlanTiles(uint32_t side, uint32_t columns, uint32_t rows, TileGrid& tiles, std::string& why) {
  const uint64_t step = std::lcm(uint64_t{columns}, uint64_t{rows});
  const uint64_t span = side > 0 ? side - 1 : 0;
  if (span == 0 || span % step != 0) {
    const std::string counts = std::to_string(columns) + "x" + std::to_string(rows);
    const uint64_t below = span / step * step + 1, above = (span / step + 1) * step + 1;
    why = "--tiles " + counts + " needs a side of " + std::to_string(step) + "k + 1 points, which " +
          std::to_string(side) + " is not: ";
    why += below > 1 ? "--size " + std::to_string(below) + " or --size " + std::to_string(above) + " would do"
                     : "--size " + std::to_string(above) + " would do";
    return false;
  }
  tiles.columns = columns;
  tiles.rows = rows;
  tiles.width = static_cast<uint32_t>(span / columns + 1);
  tiles.height = static_cast<uint32_t>(span / rows + 1);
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
