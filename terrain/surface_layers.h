// What a landscape is painted and lit with, point by point on its height grid: the four
// layers (snow, water, rock and grass, in the order of SceneMaterial, which is also the
// order that breaks ties) as weights that sum to 255, and the surface's normal.
//
// Each grid face has one layer: its material when it is one of the four, else the one the
// material rule (layer_rule.h, landgen's) gives it. The sea is the grid's sea.
//
// Nothing here fails or allocates beyond the vectors it returns (std::bad_alloc); the
// results depend only on the landscape and its grid.
#pragma once

#include <cstdint>
#include <vector>

#include "height_grid.h"
#include "landscape.h"
#include "layer_rule.h"

// The lowest mean height of land's faces that are snow (their corners' heights from grid,
// land's own), or infinity when none is.
float FindSnowHeight(const Landscape& land, const HeightGrid& grid);

// The rule for a grid with the given snow height: the sea at the grid's sea, the steps
// its spacing.
LayerRule MakeLayerRule(const HeightGrid& grid, float snow_height);

// The rule for land's grid: the snow at the lowest mean height of its snow faces when it
// has materials (infinity without snow faces), else at its highest point, the height
// landgen's default snow level of 1.00 (the one every include file is made with) puts it.
LayerRule MakeLandRule(const Landscape& land, const HeightGrid& grid);

// The layer of a face with corners c (grid points): the rule's on their heights, then water
// where the three are under an erosion's lakes and rivers (water, empty for none, else one
// GridWater a point), snow aside.
uint8_t FindFaceLayer(const HeightGrid& grid, const uint32_t c[3], const LayerRule& rule,
                      const std::vector<uint8_t>& water);

// The layer of each face of the grid, two per cell in landgen's order: land's material
// when its faces follow the grid and it is one of the four, else FindFaceLayer with
// land.water.
std::vector<uint8_t> FindFaceLayers(const Landscape& land, const HeightGrid& grid, const LayerRule& rule);

// Every face's material of land (stored faces or the grid's) chosen again by FindFaceLayer
// on the grid's heights with land.water, on all cores.
void ChooseFaceMaterials(Landscape& land, const HeightGrid& grid, const LayerRule& rule);

// The weights of the four layers at grid point (x, y): each grid face touching the point
// counts the same (six inside, three on an edge, one or two at a corner), each layer's
// share of 255 is rounded down and what is left goes one by one to the largest
// remainders, ties to the earlier layer. They sum to exactly 255.
void FindPointWeights(const HeightGrid& grid, const uint8_t* face_layers, uint32_t x, uint32_t y, uint8_t weights[4]);

// The unit normal of the surface at grid point (x, y), in the scene's frame (X east, Y
// north, Z up): from the slopes between the neighbours on either side (the one side at an
// edge), measured with the distances between their columns and rows. A flat grid gives
// (0, 0, 1).
void FindSurfaceNormal(const HeightGrid& grid, uint32_t x, uint32_t y, double normal[3]);
