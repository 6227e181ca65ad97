// Terrain synthesis: the Height matrix, its random source, midpoint displacement and the
// sea and snow levels.
#pragma once

#include <cstdint>
#include <functional>

#include "run_state.h"

// The random source of the run: a linear congruential generator whose draw is bits 16 to 30
// of the state. Its one step, used by every draw:
constexpr uint32_t RandomMultiplier = 214013u;
constexpr uint32_t RandomIncrement = 2531011u;
constexpr uint32_t StepRandomState(uint32_t state) { return state * RandomMultiplier + RandomIncrement; }
constexpr int DrawOfRandomState(uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }
// The state after the given number of steps, in a few dozen operations: the step is an
// affine map modulo 2^32, and its powers are composed by squaring.
uint32_t JumpRandomState(uint32_t state, uint64_t steps);

void SeedRandom(uint16_t seed);
int DrawRandom();          // 0 to 32767
double DrawUniform();      // DrawRandom() / 32767.0
uint64_t RandomDrawCount();  // draws made since the last SeedRandom

// The number of rectangles the last Displace over a grid worked on, itself included.
uint64_t DisplaceCallCount();

// One block of VertexCount floats, each UnsetHeight (filled on up to threads threads);
// nullptr when the block cannot be had.
float* CreateMatrix(uint32_t VertexCount, unsigned threads);
void FreeMatrix(float* matrix);

// Seeds the random source with seed and sets the four corners.
void SeedCorners(float* matrix, uint32_t N, double MaxVariance, uint16_t seed);

// Midpoint displacement of the rectangle (x1, y1)-(x2, y2) with amplitude m, recursively.
// With threads above 1, a call over the whole of a large grid as SeedCorners left it grows
// in blocks on up to that many threads (DisplaceInBlocks), with the same bits as the
// recursion; otherwise, and with threads 1, the recursion runs on the calling thread.
void Displace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, float* matrix, uint32_t N,
              float Variable, unsigned threads);

// Displace over the whole grid with its share done told along the way: watch(done, total)
// is called as each rectangle of the recursion at depth GrowthWatchDepth (of total, the
// first call at depth 0) is done, the rectangles that are not split further counted with
// all they stand for. Watched, the grid grows by the recursion on the calling thread with
// the same bits as Displace; with threads above 1 and no watch, it is Displace itself.
constexpr int GrowthWatchDepth = 4;
void DisplaceWatched(float m, float* matrix, uint32_t N, float Variable, unsigned threads,
                     const std::function<void(uint32_t done, uint32_t total)>& watch);

// The growth of the whole grid in blocks, which Displace takes for a large grid (tests and
// benchmarks call it for any grid, with any block_depth from 1 to Iterations): the rectangles
// of the recursion at block_depth (the first call at depth 1) are grown as independent blocks
// on up to threads threads, each from the random state the recursion would reach it with.
// The matrix must be as SeedCorners left it. The matrix and the random source end exactly as
// the recursion leaves them. A block that meets a computed height of exactly UnsetHeight
// again takes a draw more than its shape gives: the growth is made again, up to rounds
// times in all, each time with the draws of one more such block known, and then by the
// recursion; threads or memory that cannot be had make it the recursion at once.
void DisplaceInBlocks(float m, float* matrix, uint32_t N, float Variable, unsigned threads, int block_depth,
                      int rounds);

// How the last Displace or DisplaceInBlocks grew the grid.
enum class GrowthPath {
  Recursion,            // the serial recursion
  Blocks,               // in blocks
  BlocksAfterMarker,    // in blocks, again after a block met a height at UnsetHeight again
  RecursionAfterMarker  // by the recursion after growths in blocks met heights at UnsetHeight
};
GrowthPath LastGrowthPath();

// Sets MinHeight, MaxHeight and HeightRange; large matrices are read on up to threads
// threads, with the same result.
void MeasureHeights(const float* matrix, uint32_t VertexCount, HeightLevels& levels, unsigned threads);

enum class ElementsResult { Ok, NoLandmass, OutOfRange };

// Sets SeaHeight and SnowHeight and levels the sea (large matrices on up to threads
// threads); refuses a landscape without relief (NoLandmass) or one whose heights are not
// finite numbers (OutOfRange).
ElementsResult AddElements(float* matrix, uint32_t VertexCount, float WaterLevel, float SnowLevel,
                           HeightLevels& levels, unsigned threads);
