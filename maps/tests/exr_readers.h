// Float height maps read back for the tests by two readers that share no code with each
// other: the OpenEXR library (Imf::InputFile, the library the writer uses) and tinyexr, an
// independent implementation of the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExrHeights {
  uint32_t width = 0, height = 0;
  std::vector<std::string> channels;  // the channel names, in the file's order
  std::vector<float> values;          // the first channel, row by row from the top
};

// Each gives false with why when the file cannot be read as a float map.
bool ReadExrWithOpenExr(const std::string& path, ExrHeights& exr, std::string& why);
bool ReadExrWithTinyExr(const std::string& path, ExrHeights& exr, std::string& why);
