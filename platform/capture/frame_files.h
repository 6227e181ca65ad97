// The recorder's output files. Each is written under a temporary name beside it and renamed
// into place once complete, so a file of the final name is always whole.
#pragma once

#include <cstdint>
#include <string>

// The 320 x 200 frame as an 8-bit RGB PNG, each 6-bit DAC component v scaled to
// (v << 2) | (v >> 4). On failure gives false with a one-line reason.
bool WritePngFrame(const std::string& path, const uint8_t indexes[64000], const uint8_t rgb6[768],
                   std::string& fault);

// size bytes as they are.
bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault);
