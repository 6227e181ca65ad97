// Fuzzes the include-file reader (ParseMapInclude) with any text.
// Holds: a parsed map has exactly 65,536 values, and they are the numbers of the text in
// order (every digit run outside comments); a refused text leaves the map untouched and
// names a line from 1 to the text's line count, in a message without control bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "map_include.h"

namespace {

// Lines as an editor numbers them: an empty text is one empty line, and a final line end
// does not start another line.
uint64_t CountLines(std::string_view text) {
  uint64_t breaks = 0;
  for (char c : text) breaks += c == '\n';
  if (text.empty() || text.back() != '\n') return breaks + 1;
  return breaks;
}

// The numbers of the text outside comments (";" to the line end): each run of digits.
bool NumbersMatchMap(std::string_view text, const uint8_t* map) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c >= '0' && c <= '9') {
      unsigned value = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > 255 ? value : value * 10 + unsigned(text[i] - '0');
      if (count == MapIncludeValues || value != map[count]) return false;
      ++count;
    } else {
      ++i;
    }
  }
  return count == MapIncludeValues;
}

bool IsPrintable(const std::string& message) {
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Exactly the map's size on the heap, so a write past it is caught.
  std::unique_ptr<uint8_t[]> map(new uint8_t[MapIncludeValues]);
  for (size_t i = 0; i < MapIncludeValues; ++i) map[i] = static_cast<uint8_t>(i * 7 + 3);

  MapIncludeFault fault;
  if (ParseMapInclude(text, map.get(), fault)) {
    FUZZ_CHECK(NumbersMatchMap(text, map.get()));
    return 0;
  }
  for (size_t i = 0; i < MapIncludeValues; ++i) FUZZ_CHECK(map[i] == static_cast<uint8_t>(i * 7 + 3));
  FUZZ_CHECK(fault.line >= 1);
  FUZZ_CHECK(fault.line <= CountLines(text));
  FUZZ_CHECK(!fault.text.empty());
  FUZZ_CHECK(IsPrintable(DescribeMapFault("MAP.INC", fault)));
  return 0;
}
