// The page's grid: a landgen scene's numbers without the rest of its text, as the browser
// page's landgen worker gives them (a -i11 scene's .ASC is near 1 GB, its numbers a twentieth
// of that). Read into the very landscape the scene reader makes of that scene's .ASC: each
// number is the scene's own text, read to a float by the same rule.
//
//   "landgen grid N M\n" (N from 2 to 32768, M 1 with materials, 0 without), then one number
//   a line: the X of each grid column, the Y of each grid row, the Z of each vertex (N x N,
//   row 0 first); with materials then one byte per face, 2 (N - 1)^2 of them in landgen's
//   face order, '0' to '3' for WHITE MATTE, BLUE GLASS, BEIGE MATTE, GREEN MATTE.
#pragma once

#include <string>

#include "landscape.h"

// Whether the file at path starts as the page's grid does. False when it cannot be read.
bool IsPageGrid(const std::string& path);

// Reads the page's grid at path into land. False with the whole message ("NAME: what is
// wrong") when it cannot be read, is not well formed or does not fit in memory.
bool ReadPageGrid(const std::string& path, Landscape& land, std::string& message);
