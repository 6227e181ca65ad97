// Terrain synthesis: the Height matrix, its random source, midpoint displacement and the
// sea and snow levels.
#pragma once

#include <cstdint>

#include "run_state.h"

// The random source of the run: a linear congruential generator whose draw is bits 16 to 30
// of the state. Its one step, used by every draw:
constexpr uint32_t StepRandomState(uint32_t state) { return state * 214013u + 2531011u; }
constexpr int DrawOfRandomState(uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

void SeedRandom(uint16_t seed);
int DrawRandom();          // 0 to 32767
double DrawUniform();      // DrawRandom() / 32767.0
uint64_t RandomDrawCount();  // draws made since the last SeedRandom

// The number of rectangles the last Displace over a grid worked on, itself included.
uint64_t DisplaceCallCount();

// One block of VertexCount floats, each UnsetHeight; nullptr when the block cannot be had.
float* CreateMatrix(uint32_t VertexCount);
void FreeMatrix(float* matrix);

// Seeds the random source with seed and sets the four corners.
void SeedCorners(float* matrix, uint32_t N, double MaxVariance, uint16_t seed);

// Midpoint displacement of the rectangle (x1, y1)-(x2, y2) with amplitude m, recursively.
void Displace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, float* matrix, uint32_t N,
              float Variable);

// Sets MinHeight, MaxHeight and HeightRange.
void MeasureHeights(const float* matrix, uint32_t VertexCount, HeightLevels& levels);

enum class ElementsResult { Ok, NoLandmass, OutOfRange };

// Sets SeaHeight and SnowHeight and levels the sea; refuses a landscape without relief
// (NoLandmass) or one whose heights are not finite numbers (OutOfRange).
ElementsResult AddElements(float* matrix, uint32_t VertexCount, float WaterLevel, float SnowLevel,
                           HeightLevels& levels);
