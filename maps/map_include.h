// The height-map include file as `landgen -t1` writes it, read back into the 256 x 256
// bytes of a map. The one reader of the format: the viewer's build step, the programs that
// take a map at run time and the exporter all use it.
//
// The file is assembler source: comment lines (";" to the end of the line), the segment
// line ".fardata VH_MESH", the label VH_DATA, and "db" lines of comma-separated decimal
// values, 65,536 in all, each 0 to 255 (leading zeros allowed). Lines end in CR LF or LF;
// extra blanks are accepted. Anything else is a fault with the line it is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t MapIncludeValues = 65536;
// landgen writes an include file of about 220 KB; anything past this is refused unread.
constexpr size_t MapIncludeMaxBytes = size_t{64} << 20;

struct MapIncludeFault {
  uint64_t line = 0;  // 1-based; 0 for a fault of the whole file (cannot read, too large)
  std::string text;   // e.g. "value 256 above 255"
};

// Parses the text of an include file into map. Gives false with the fault on the first
// line that is wrong; map is then untouched.
bool ParseMapInclude(std::string_view text, uint8_t map[MapIncludeValues], MapIncludeFault& fault);

// Reads and parses the file at path (at most MapIncludeMaxBytes). When the text cannot be
// held in memory, the fault is "not enough memory" (line 0).
bool ReadMapInclude(const std::string& path, uint8_t map[MapIncludeValues], MapIncludeFault& fault);

// "PATH:LINE: text", or "PATH: text" for a fault of the whole file.
std::string DescribeMapFault(const std::string& path, const MapIncludeFault& fault);
