// The faces of landgen's square grid, made on all cores.
#pragma once

#include <cstdint>

#include "big_arrays.h"

// The faces of an N x N grid in landgen's order: two per cell, row by row, each turning
// counter-clockwise seen from above, the cell's diagonal from (x + 1, y) to (x, y + 1).
// Throws std::bad_alloc when the memory cannot be had.
void MakeGridFaces(uint32_t n, Block<uint32_t>& faces);
