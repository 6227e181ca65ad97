// Fuzzes the PNG height-map reader (ParseMapImage) with any chunk stream. The input is what
// follows the PNG signature; the harness puts the signature in front and mends the CRC of
// every whole chunk, so a mutation reaches the decoder instead of failing the CRC check.
// Holds: a map read from an image has every value from 0 to the top of landgen's maps, and
// its header asks for at most the pixel limit; a refused image leaves the map untouched and
// gives a message of printable characters, without a line number.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "map_image.h"

namespace {

const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadWord(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

void PutWord(uint8_t* at, uint32_t word) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(word >> (24 - 8 * i));
}

// Rewrites the CRC of each chunk that lies whole in the file, up to the first that does not.
void MendChunkCrcs(std::vector<uint8_t>& png) {
  size_t at = sizeof Signature;
  while (png.size() - at >= 12) {
    const uint64_t length = ReadWord(&png[at]);
    if (length > png.size() - at - 12) return;
    const uLong crc = crc32(0, &png[at + 4], uInt(length + 4));  // the type and the data
    PutWord(&png[at + 8 + length], uint32_t(crc));
    at += 12 + length;
  }
}

// The pixels the header asks for, or 0 when the first chunk is not a whole IHDR.
uint64_t HeaderPixels(const std::vector<uint8_t>& png) {
  const uint8_t* h = png.data() + sizeof Signature;
  if (png.size() < sizeof Signature + 25 || ReadWord(h) != 13 || std::memcmp(h + 4, "IHDR", 4) != 0) return 0;
  return uint64_t(ReadWord(h + 8)) * ReadWord(h + 12);
}

bool IsPrintable(const std::string& message) {
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png(Signature, Signature + sizeof Signature);
  png.insert(png.end(), data, data + size);
  MendChunkCrcs(png);
  // Exactly the map's size on the heap, so a write past it is caught.
  std::unique_ptr<uint8_t[]> map(new uint8_t[MapIncludeValues]);
  for (size_t i = 0; i < MapIncludeValues; ++i) map[i] = static_cast<uint8_t>(i * 7 + 3);

  MapIncludeFault fault;
  if (ParseMapImage(png.data(), png.size(), map.get(), fault)) {
    FUZZ_CHECK(HeaderPixels(png) <= MaxMapImagePixels);
    for (size_t i = 0; i < MapIncludeValues; ++i) FUZZ_CHECK(map[i] <= MapImageTop);
    return 0;
  }
  for (size_t i = 0; i < MapIncludeValues; ++i) FUZZ_CHECK(map[i] == static_cast<uint8_t>(i * 7 + 3));
  FUZZ_CHECK(fault.line == 0);
  FUZZ_CHECK(!fault.text.empty());
  FUZZ_CHECK(IsPrintable(DescribeMapFault("MAP.PNG", fault)));
  return 0;
}
