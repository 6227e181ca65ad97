// The recorder's output files, by the output rules of every program (common/output_target.h):
// a plain file is written under a temporary name beside it and renamed into place once
// complete, so a file of the final name is always whole.
#pragma once

#include <cstdint>
#include <string>

// The 320 x 200 frame of 8-bit red, green, blue (as PcReadShownRgb gives it) as an RGB PNG.
// On failure gives false with a one-line reason.
bool WritePngFrame(const std::string& path, const uint8_t rgb[64000 * 3], std::string& fault);

// size bytes as they are.
bool WriteRawFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& fault);
