// Terrain synthesis: the Height matrix and its random source, the corner seeds, the
// recursive midpoint displacement, and the sea and snow levels.
//
// Heights are stored as 32-bit floats; every computation runs in double precision and is
// narrowed to float only where a value is kept (a mean, a noisy mean, a stored element, a
// child amplitude), so the same seed gives the same bits on every x86-64 machine.
#include "synthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "big_arrays.h"
#include "displace_steps.h"
#include "growth_blocks.h"
#include "work_threads.h"

namespace {

uint32_t random_state = 0;
uint64_t random_draws = 0;
uint64_t displace_calls = 0;
GrowthPath last_growth = GrowthPath::Recursion;

// Whole-matrix passes share the matrix out in pieces of this many elements (4 MiB), taken in
// turn by the threads; a matrix of one piece or less is passed on the calling thread.
constexpr std::size_t PassPiece = std::size_t{1} << 20;
constexpr std::size_t MostPassPieces = (std::size_t{1} << 30) / PassPiece;

// Runs pass(begin, end, piece) over the pieces of [0, count), on up to threads threads.
template <typename Pass>
void PassOverPieces(std::size_t count, unsigned threads, const Pass& pass) {
  const std::size_t pieces = (count + PassPiece - 1) / PassPiece;
  std::atomic<std::size_t> next{0};
  RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(threads, pieces)), [&] {
    for (std::size_t piece; (piece = next.fetch_add(1)) < pieces;)
      pass(piece * PassPiece, std::min(count, (piece + 1) * PassPiece), piece);
  });
}

// Stores UnsetHeight into every element; the threads' first touch of a new block also shares
// out its page faults.
void FillUnset(float* matrix, std::size_t count, unsigned threads) {
  if (threads <= 1 || count <= PassPiece) {
    for (std::size_t i = 0; i < count; ++i) matrix[i] = UnsetHeight;
    return;
  }
  PassOverPieces(count, threads, [matrix](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i) matrix[i] = UnsetHeight;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Random source: a linear congruential generator, the draw being bits 16 to 30 of the state.

void SeedRandom(uint16_t seed) {
  random_state = seed;
  random_draws = 0;
}

int DrawRandom() {
  random_state = StepRandomState(random_state);
  ++random_draws;
  return DrawOfRandomState(random_state);
}

double DrawUniform() { return DrawRandom() / 32767.0; }

uint32_t JumpRandomState(uint32_t state, uint64_t steps) {
  uint32_t multiplier = RandomMultiplier, increment = RandomIncrement;  // 2^k steps
  for (; steps != 0; steps >>= 1) {
    if (steps & 1) state = state * multiplier + increment;
    increment = increment * multiplier + increment;
    multiplier *= multiplier;
  }
  return state;
}

uint64_t RandomDrawCount() { return random_draws; }

uint64_t DisplaceCallCount() { return displace_calls; }

// ---------------------------------------------------------------------------------------
// Height matrix

float* CreateMatrix(uint32_t VertexCount, unsigned threads) {
  // The shared allocator of big arrays (huge pages, first touched by the filling threads);
  // memory that cannot be had is reported as missing, not thrown.
  const std::size_t bytes = static_cast<std::size_t>(VertexCount) * sizeof(float);
  float* matrix = static_cast<float*>(TryAllocateArray(bytes));
  if (matrix == nullptr) return nullptr;
  FillUnset(matrix, VertexCount, threads);
  return matrix;
}

void FreeMatrix(float* matrix) { FreeArray(matrix); }

void SeedCorners(float* matrix, uint32_t N, double MaxVariance, uint16_t seed) {
  SeedRandom(seed);
  const std::size_t n = N;
  matrix[0] = static_cast<float>(DrawUniform() * MaxVariance);
  matrix[n - 1] = static_cast<float>(DrawUniform() * MaxVariance);
  matrix[n * n - 1] = static_cast<float>(DrawUniform() * MaxVariance);
  matrix[(n - 1) * n] = static_cast<float>(DrawUniform() * MaxVariance);
}

// ---------------------------------------------------------------------------------------
// Midpoint displacement

namespace {

// The smallest grid that is grown in blocks by Displace (smaller ones grow in a few
// milliseconds, less than starting the threads costs), and the blocks' depth: at least 64
// rows of blocks, for a wavefront of all cores with short waits at its start and end, and
// blocks of at most about 128 by 128 points, which keep a block's tile in the cache.
constexpr int FewestSplitsInBlocks = 10;
constexpr int FewestBlockDepth = 7;  // 2^6 = 64 blocks a side
constexpr int WidestBlockSplits = 7;

// Growths in blocks before the recursion takes over: each one after the first knows the
// draws of one more block that met a height of exactly UnsetHeight again.
constexpr int MostGrowthRounds = 4;

void DisplaceByRecursion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, float* matrix,
                         uint32_t N, float Variable) {
  DisplaceContext c{matrix, N, Variable, random_state, 0, 0};
  DisplaceRectangle(c, x1, y1, x2, y2, m);
  random_state = c.random_state;
  random_draws += c.draws;
  displace_calls = c.calls;
  last_growth = GrowthPath::Recursion;
}

int SplitsOf(uint32_t N) {
  int splits = 0;
  while ((1u << splits) < N) ++splits;
  return splits;
}

}  // namespace

void Displace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, float* matrix, uint32_t N,
              float Variable, unsigned threads) {
  const int32_t last = static_cast<int32_t>(N) - 1;
  const int splits = SplitsOf(N);
  if (threads > 1 && splits >= FewestSplitsInBlocks && x1 == 0 && y1 == 0 && x2 == last && y2 == last)
    DisplaceInBlocks(m, matrix, N, Variable, threads, std::max(FewestBlockDepth, splits - WidestBlockSplits + 1),
                     MostGrowthRounds);
  else
    DisplaceByRecursion(x1, y1, x2, y2, m, matrix, N, Variable);
}

namespace {

// The recursion's steps for the rectangle (x1, y1)-(x2, y2), as DisplaceRectangle takes
// them, with each rectangle `levels` below this one counted in done once it is grown.
void DisplaceCounting(DisplaceContext& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, int levels,
                      uint32_t& done, const std::function<void(uint32_t, uint32_t)>& watch, uint32_t total) {
  const uint32_t share = uint32_t{1} << (2 * levels);
  if (levels == 0) {
    DisplaceRectangle(c, x1, y1, x2, y2, m);
  } else if (ComputeRectangle(c, x1, y1, x2, y2, m)) {
    const int32_t xm = (x1 + x2) / 2;
    const int32_t ym = (y1 + y2) / 2;
    const ChildAmplitudes a = SplitAmplitude(c, x1, y1, x2, y2, m);
    const int32_t children[4][4] = {{x1, y1, xm, ym}, {xm, y1, x2, ym}, {x1, ym, xm, y2}, {xm, ym, x2, y2}};
    const float amplitudes[4] = {a.m1, a.m2, a.m3, a.m4};
    for (int k = 0; k < 4; ++k) {
      const int32_t* r = children[k];
      if (r[2] - r[0] < 2 || r[3] - r[1] < 2) {  // DisplaceChild's thin rectangle: its own points only
        ComputeRectangle(c, r[0], r[1], r[2], r[3], amplitudes[k]);
        done += share / 4;
        watch(done, total);
      } else {
        DisplaceCounting(c, r[0], r[1], r[2], r[3], amplitudes[k], levels - 1, done, watch, total);
      }
    }
    return;
  }
  done += share;
  watch(done, total);
}

}  // namespace

void DisplaceWatched(float m, float* matrix, uint32_t N, float Variable, unsigned threads,
                     const std::function<void(uint32_t done, uint32_t total)>& watch) {
  const int32_t last = static_cast<int32_t>(N) - 1;
  if (!watch) {
    Displace(0, 0, last, last, m, matrix, N, Variable, threads);
    return;
  }
  DisplaceContext c{matrix, N, Variable, random_state, 0, 0};
  uint32_t done = 0;
  const uint32_t total = uint32_t{1} << (2 * GrowthWatchDepth);
  DisplaceCounting(c, 0, 0, last, last, m, GrowthWatchDepth, done, watch, total);
  random_state = c.random_state;
  random_draws += c.draws;
  displace_calls = c.calls;
  last_growth = GrowthPath::Recursion;
}

void DisplaceInBlocks(float m, float* matrix, uint32_t N, float Variable, unsigned threads, int block_depth,
                      int rounds) {
  const int32_t last = static_cast<int32_t>(N) - 1;
  const std::size_t n = N;
  const float corners[4] = {matrix[0], matrix[n - 1], matrix[n * n - 1], matrix[(n - 1) * n]};
  const int depth = std::clamp(block_depth, 1, std::max(SplitsOf(N), 1));
  std::vector<BlockDraws> known;
  for (int round = 1;; ++round) {
    DisplaceContext c{matrix, N, Variable, random_state, 0, 0};
    switch (GrowInBlocks(c, m, threads, depth, known)) {
      case BlockGrowth::Grown:
        random_state = c.random_state;
        random_draws += c.draws;
        displace_calls = c.calls;
        last_growth = round == 1 ? GrowthPath::Blocks : GrowthPath::BlocksAfterMarker;
        return;
      case BlockGrowth::NotStarted:
        DisplaceByRecursion(0, 0, last, last, m, matrix, N, Variable);
        if (round > 1) last_growth = GrowthPath::RecursionAfterMarker;
        return;
      case BlockGrowth::MarkerMetAgain:
        // Back to the matrix as SeedCorners left it (the random source was not moved).
        FillUnset(matrix, n * n, threads);
        matrix[0] = corners[0];
        matrix[n - 1] = corners[1];
        matrix[n * n - 1] = corners[2];
        matrix[(n - 1) * n] = corners[3];
        if (round >= rounds) {
          DisplaceByRecursion(0, 0, last, last, m, matrix, N, Variable);
          last_growth = GrowthPath::RecursionAfterMarker;
          return;
        }
        break;
    }
  }
}

GrowthPath LastGrowthPath() { return last_growth; }

// ---------------------------------------------------------------------------------------
// Sea and snow levels

namespace {

struct HeightSpan {
  float lowest, highest;
};

// The lowest and highest of [begin, end), from span on: the first of equal values is kept
// (it matters for +0 and -0), a not-a-number is passed over.
HeightSpan MeasurePiece(const float* matrix, std::size_t begin, std::size_t end, HeightSpan span) {
  for (std::size_t i = begin; i < end; ++i) {
    const float h = matrix[i];
    if (h < span.lowest) span.lowest = h;
    if (h > span.highest) span.highest = h;
  }
  return span;
}

}  // namespace

void MeasureHeights(const float* matrix, uint32_t VertexCount, HeightLevels& levels, unsigned threads) {
  HeightSpan span{matrix[0], matrix[0]};
  if (threads <= 1 || VertexCount <= PassPiece) {
    span = MeasurePiece(matrix, 1, VertexCount, span);
  } else {
    // Each piece from infinities, then the pieces in order by the same two tests: the same
    // values as one pass from element 0.
    HeightSpan pieces[MostPassPieces];
    const float inf = std::numeric_limits<float>::infinity();
    PassOverPieces(VertexCount, threads, [&](std::size_t begin, std::size_t end, std::size_t piece) {
      pieces[piece] = MeasurePiece(matrix, begin, end, HeightSpan{inf, -inf});
    });
    for (std::size_t piece = 0; piece * PassPiece < VertexCount; ++piece) {
      if (pieces[piece].lowest < span.lowest) span.lowest = pieces[piece].lowest;
      if (pieces[piece].highest > span.highest) span.highest = pieces[piece].highest;
    }
  }
  levels.MinHeight = span.lowest;
  levels.MaxHeight = span.highest;
  levels.HeightRange = static_cast<float>(static_cast<double>(span.highest) - span.lowest);
}

ElementsResult AddElements(float* matrix, uint32_t VertexCount, float WaterLevel, float SnowLevel,
                           HeightLevels& levels, unsigned threads) {
  const double range = levels.HeightRange;
  levels.SeaHeight = static_cast<float>(range * WaterLevel + levels.MinHeight);
  levels.SnowHeight = static_cast<float>(range * SnowLevel + levels.MinHeight);

  // Heights beyond the float range (an overflowing displacement) make no landscape.
  if (!std::isfinite(levels.HeightRange) || !std::isfinite(levels.SeaHeight) ||
      !std::isfinite(levels.SnowHeight))
    return ElementsResult::OutOfRange;
  if (levels.HeightRange == 0.0f) return ElementsResult::NoLandmass;

  // Level the sea; a not-a-number height hidden from the measurement is caught on the way.
  const float sea = levels.SeaHeight;
  const auto level = [matrix, sea](std::size_t begin, std::size_t end) {
    bool finite = true;
    for (std::size_t i = begin; i < end; ++i) {
      const float h = matrix[i];
      finite &= std::isfinite(h);
      if (h <= sea) matrix[i] = sea;
    }
    return finite;
  };
  bool all_finite = true;
  if (threads <= 1 || VertexCount <= PassPiece) {
    all_finite = level(0, VertexCount);
  } else {
    std::atomic<bool> finite{true};
    PassOverPieces(VertexCount, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
      if (!level(begin, end)) finite.store(false, std::memory_order_relaxed);
    });
    all_finite = finite.load();
  }
  return all_finite ? ElementsResult::Ok : ElementsResult::OutOfRange;
}
