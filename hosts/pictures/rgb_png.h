// An 8-bit RGB picture as a PNG file: the one PNG encoder of the hosts (the recorder's
// frames, the window's screenshots).
#pragma once

#include <cstdint>
#include <cstdio>

// Writes width x height pixels of red, green, blue bytes, row by row from the top, as a
// PNG to f. Gives false when libpng fails or a write to f fails.
bool EncodeRgbPng(std::FILE* f, int width, int height, const uint8_t* rgb);
