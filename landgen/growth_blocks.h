// The growth of the whole grid in blocks (inside terrain synthesis; DisplaceInBlocks in
// synthesis.h is its entry point).
//
// Which points a rectangle of the recursion computes, and so how many draws it takes,
// depends only on its spans and on which of its edges were computed before it began (as
// long as no computed height equals UnsetHeight where a later rectangle tests it). So the
// recursion above a chosen depth runs first, on one thread, and jumps the random source
// over each rectangle of that depth (a block) by the block's draws, counted from its shape;
// the blocks then run at the same time in a wavefront, each from the state recorded for it:
// a block needs only its corners (computed above the block depth) and the edges that the
// blocks above and to the left of it computed. A block that takes another number of draws
// than counted met a height of exactly UnsetHeight again; the growth is then void, and the
// caller grows the grid again with that block's draws known (or by the recursion).
#pragma once

#include <cstdint>
#include <vector>

#include "displace_steps.h"

// Edges of a rectangle computed before it began.
enum : unsigned { ComputedTop = 1, ComputedLeft = 2, ComputedBottom = 4, ComputedRight = 8 };

// Draws and rectangles of the recursion over a rectangle of the given spans (x2 - x1 and
// y2 - y1) and computed edges, itself included, when no height equals UnsetHeight.
struct RectangleWork {
  uint64_t draws = 0;
  uint64_t calls = 0;
};
RectangleWork CountRectangleWork(int32_t width, int32_t height, unsigned computed_edges);

// A block whose draws are not what its shape gives (it met a computed height of exactly
// UnsetHeight again), found by an earlier growth: block is row * side + column at the depth.
struct BlockDraws {
  uint32_t block;
  uint64_t draws;
};

enum class BlockGrowth {
  Grown,          // c holds the random state, draws and calls the recursion would leave
  NotStarted,     // threads or memory could not be had; the matrix and c are untouched
  MarkerMetAgain  // a block took another number of draws than counted: the matrix is void,
                  // and the first such block in the recursion's order is added to known
};

// Grows the whole grid of c (its matrix as SeedCorners left it, its random state the one
// after the seeds) in blocks at block_depth, 1 to Iterations, on up to threads threads,
// taking the draws of the blocks in known as given. The blocks before the first one in the
// recursion's order that takes another number of draws than counted start from the right
// state with the right edges, so they and that block grow as the recursion grows them: its
// draws are then known, and a growth again with it added goes at least one block further.
BlockGrowth GrowInBlocks(DisplaceContext& c, float m, unsigned threads, int block_depth,
                         std::vector<BlockDraws>& known);
