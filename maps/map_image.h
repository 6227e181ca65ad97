// A grayscale PNG height map of any size turned into the 256 x 256 bytes of a map, and the
// one call that reads a map file of either kind (PNG or include file) by its content.
//
// The image is read with libpng: 1-, 2- and 4-bit gray is expanded to 8 bits, gray with
// alpha loses its alpha, 16-bit samples are kept whole; colour and palette images are
// refused. It is then resampled to 256 x 256 cells, in double: along an axis of 256 pixels
// or more each cell is the area average of the pixels it covers (a pixel on a cell border
// counts with the part of it inside); along a shorter axis it is bilinear, sampled at the
// cell's centre with the image's edge pixels held beyond its edge. A non-square image is
// stretched to the square. Last the resampled values a are scaled to the range landgen's
// maps have: byte = floor((a - lo) * 166 / (hi - lo) + 0.5), lo and hi the lowest and the
// highest a; a flat image gives all 0.
//
// One exception: a 256 x 256 16-bit image whose samples are all multiples of 257 and at
// most 166 * 257 (a map written out as a 16-bit PNG, each byte * 257) gives the bytes
// v / 257 as they are, so it flies as the same map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map_include.h"

// The most pixels an image may have (16,384 x 16,384): a bigger one is refused from its
// header, before any of it is decoded (a small file can hold a huge image of one colour).
constexpr uint64_t MaxMapImagePixels = uint64_t{1} << 28;

// The highest byte of a map made from an image (the highest point of landgen's maps).
constexpr int MapImageTop = 166;

// Gray samples of an image, row by row from the top, as read (0..255 or 0..65535).
struct MapImageSamples {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;  // 8 or 16 after expansion
  std::vector<uint16_t> samples;
};

// Resamples and scales samples into map as described above.
void ResampleMapImage(const MapImageSamples& image, uint8_t map[MapIncludeValues]);

// True when the first bytes of a file are the PNG signature.
bool HasPngSignature(const uint8_t* bytes, size_t size);

// Reads the PNG at path into map. Gives false with the fault (line 0) when the file cannot
// be read, is not a PNG, is damaged or truncated, is not grayscale, or has more than
// MaxMapImagePixels pixels; map is then untouched.
bool ReadMapImage(const std::string& path, uint8_t map[MapIncludeValues], MapIncludeFault& fault);

// Reads a PNG held in memory (size bytes at bytes) into map, as ReadMapImage; a file that
// ends early is a truncated image.
bool ParseMapImage(const uint8_t* bytes, size_t size, uint8_t map[MapIncludeValues], MapIncludeFault& fault);

// Reads a map file by its content: a file that starts with the PNG signature is a PNG height
// map, a file named *.png (any case) that does not is refused as not a PNG, anything else is
// read as an include file. Faults are told by DescribeMapFault ("FILE:LINE: ..." or
// "FILE: ...").
bool ReadMapFile(const std::string& path, uint8_t map[MapIncludeValues], MapIncludeFault& fault);
