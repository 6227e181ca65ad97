// An 8-bit RGB picture as a PNG file: the one PNG encoder of the hosts (the recorder's
// frames, the window's screenshots), and the one way the hosts word a picture file's fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes width x height pixels of red, green, blue bytes, row by row from the top, as a
// PNG to f. Gives false when libpng fails or a write to f fails; errno is then ENOMEM when
// memory ran out.
bool EncodeRgbPng(std::FILE* f, int width, int height, const uint8_t* rgb);

// The one-line fault of a picture file that could not be made: "PATH: not enough memory"
// when error is ENOMEM, else "PATH: DOING: " and the system's words for error (EIO for 0).
std::string PictureFileFault(const std::string& path, const char* doing, int error);
