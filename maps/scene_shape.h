// What a landscape's mesh is, found once its lists are read: a square grid of vertices or
// not, its lowest and highest points, whether any face names a material, and whether the
// faces are landgen's on the grid (a landscape read without stored faces has them made
// here when its vertices are no grid).
#pragma once

#include "landscape.h"

void FindGridShape(Landscape& land);
