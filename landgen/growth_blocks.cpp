#include "growth_blocks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <new>
#include <unordered_map>
#include <vector>

#include "work_threads.h"

namespace {

// The counts of the shapes met so far: at each depth the spans take two values, so there are
// only a few dozen shapes in a whole grid.
struct WorkCounter {
  std::unordered_map<uint64_t, RectangleWork> known;

  RectangleWork Count(int32_t w, int32_t h, unsigned edges) {
    const uint64_t key = (static_cast<uint64_t>(w) << 36) | (static_cast<uint64_t>(h) << 4) | edges;
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    // The draws of ComputeRectangle: an edge point when its edge was not computed before and
    // it lies inside the edge (k above 0; at k = 0 it is a corner, computed already), and
    // the centre.
    const int32_t kx = w / 2, ky = h / 2;
    RectangleWork work;
    work.calls = 1;
    work.draws = 1;
    if (kx > 0) work.draws += ((edges & ComputedTop) == 0) + ((edges & ComputedBottom) == 0);
    if (ky > 0) work.draws += ((edges & ComputedLeft) == 0) + ((edges & ComputedRight) == 0);
    if (w >= 2 && h >= 2) {
      // The children in order; each finds computed what its parent's computed edges hold and
      // the edges its earlier siblings share with it.
      const unsigned top = edges & ComputedTop, left = edges & ComputedLeft;
      const unsigned bottom = edges & ComputedBottom, right = edges & ComputedRight;
      for (const RectangleWork& child :
           {Count(kx, ky, top | left), Count(w - kx, ky, top | ComputedLeft | right),
            Count(kx, h - ky, ComputedTop | left | bottom),
            Count(w - kx, h - ky, ComputedTop | ComputedLeft | bottom | right)}) {
        work.draws += child.draws;
        work.calls += child.calls;
      }
    }
    known.emplace(key, work);
    return work;
  }
};

// One rectangle at the block depth, with the random state the recursion reaches it with and
// the draws and rectangles it takes.
struct Block {
  int32_t x1, y1, x2, y2;
  float m;
  uint32_t state;
  uint64_t draws;
  uint32_t order;  // place in the recursion's order
};

// The recursion above the block depth, the blocks recorded and jumped over.
struct UpperPass {
  DisplaceContext& c;
  WorkCounter& counter;
  std::vector<Block>& blocks;
  const std::vector<BlockDraws>& known;
  int block_depth;
  uint32_t side;  // blocks per side: 2^(block_depth - 1)
  uint32_t order = 0;

  void Grow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float m, int depth, uint32_t col, uint32_t row) {
    if (depth == block_depth) {
      // The block above and the block to the left come before this one in the recursion.
      const unsigned edges = (y1 > 0 ? ComputedTop : 0u) | (x1 > 0 ? ComputedLeft : 0u);
      const RectangleWork work = counter.Count(x2 - x1, y2 - y1, edges);
      const uint32_t index = row * side + col;
      uint64_t draws = work.draws;
      for (const BlockDraws& k : known)
        if (k.block == index) draws = k.draws;
      blocks[index] = Block{x1, y1, x2, y2, m, c.random_state, draws, order++};
      c.random_state = JumpRandomState(c.random_state, draws);
      c.draws += draws;
      c.calls += work.calls;  // a height met again takes a draw more, not a rectangle
      return;
    }
    // Above the block depth every rectangle is at least three wide and high, so it splits.
    ComputeRectangle(c, x1, y1, x2, y2, m);
    const int32_t xm = (x1 + x2) / 2;
    const int32_t ym = (y1 + y2) / 2;
    const ChildAmplitudes a = SplitAmplitude(c, x1, y1, x2, y2, m);
    Grow(x1, y1, xm, ym, a.m1, depth + 1, 2 * col, 2 * row);
    Grow(xm, y1, x2, ym, a.m2, depth + 1, 2 * col + 1, 2 * row);
    Grow(x1, ym, xm, y2, a.m3, depth + 1, 2 * col, 2 * row + 1);
    Grow(xm, ym, x2, y2, a.m4, depth + 1, 2 * col + 1, 2 * row + 1);
  }
};

// The blocks in a wavefront: a block is ready when the block above it and the one to its
// left are done (they computed its top and left edges); ready blocks are taken in turn by the
// threads. Each block grows in a private tile (its rectangle with its edges and corners,
// row by row), which keeps its rows close in the cache; then it copies back its half-open
// region [x1, x2) x [y1, y2), where its own rectangles made the last writes, and the inside
// of its bottom row and right column, which the blocks below and to the right read before
// they overwrite. Blocks that run at the same time write no point that another reads.
struct Wavefront {
  const std::vector<Block>& blocks;
  uint32_t side;
  float* matrix;
  std::size_t N;
  double Variable;
  std::size_t tile_stride;            // the widest block's points per row
  std::vector<float>& tiles;          // one tile per thread
  std::vector<uint8_t>& waiting_for;  // per block: blocks above and to the left not yet done
  std::vector<uint32_t>& ready;       // blocks ready to run, in the order they became so

  std::mutex lock{};
  std::condition_variable woken{};
  std::size_t taken = 0;     // ready[taken] is the next to run
  std::size_t finished = 0;  // blocks done
  // ready.size() - taken, and whether all are done, for a look without the lock.
  std::atomic<std::size_t> waiting_work{1};
  std::atomic<bool> all_done{false};
  // The first block in the recursion's order that took another number of draws than
  // counted: blocks after it start from the wrong state and are passed over.
  uint32_t first_off = UINT32_MAX;
  uint32_t first_off_block = 0;
  uint64_t first_off_draws = 0;
  std::atomic<unsigned> next_tile{0};

  // Copies the block's rectangle in: its edges and corners from the matrix, inside unset.
  void CopyIn(const Block& b, float* tile) const {
    const std::size_t w = b.x2 - b.x1, h = b.y2 - b.y1;
    const float* top = matrix + static_cast<std::size_t>(b.y1) * N + b.x1;
    const float* bottom = matrix + static_cast<std::size_t>(b.y2) * N + b.x1;
    std::copy(top, top + w + 1, tile);
    for (std::size_t y = 1; y < h; ++y) {
      float* row = tile + y * tile_stride;
      row[0] = top[y * N];
      std::fill(row + 1, row + w, UnsetHeight);
      row[w] = top[y * N + w];
    }
    std::copy(bottom, bottom + w + 1, tile + h * tile_stride);
  }

  void CopyBack(const Block& b, const float* tile) const {
    const std::size_t w = b.x2 - b.x1, h = b.y2 - b.y1;
    float* top = matrix + static_cast<std::size_t>(b.y1) * N + b.x1;
    for (std::size_t y = 0; y < h; ++y) {
      const float* row = tile + y * tile_stride;
      std::copy(row, row + w, top + y * N);
      if (y > 0) top[y * N + w] = row[w];
    }
    const float* last = tile + h * tile_stride;
    std::copy(last + 1, last + w, top + h * N + 1);
  }

  // Waits for a ready block (with the lock held on return); false when all are done. Blocks
  // become ready every fraction of a millisecond, so a thread first looks for one a while,
  // giving its core away between looks, before it sleeps: waking a sleeping thread would
  // add the scheduler's delay to a step of the wavefront (measured a little faster, within
  // the noise of a loaded machine).
  bool AwaitWork(std::unique_lock<std::mutex>& held) {
    for (;;) {
      if (taken < ready.size()) return true;
      if (finished == blocks.size()) return false;
      held.unlock();
      for (int look = 0; look < 300 && waiting_work.load(std::memory_order_relaxed) == 0 &&
                         !all_done.load(std::memory_order_relaxed);
           ++look)
        std::this_thread::yield();
      held.lock();
      if (taken < ready.size()) return true;
      if (finished == blocks.size()) return false;
      woken.wait(held, [&] { return taken < ready.size() || finished == blocks.size(); });
    }
  }

  void Grow() {
    float* const tile = &tiles[next_tile.fetch_add(1) * tile_stride * tile_stride];
    std::unique_lock<std::mutex> held(lock);
    uint32_t index = UINT32_MAX;  // a block this thread made ready and runs itself
    for (;;) {
      if (index == UINT32_MAX) {
        if (!AwaitWork(held)) return;
        index = ready[taken++];
        waiting_work.store(ready.size() - taken, std::memory_order_relaxed);
      }
      const Block& b = blocks[index];
      if (b.order < first_off) {
        held.unlock();
        CopyIn(b, tile);
        DisplaceContext c{tile, tile_stride, Variable, b.state, 0, 0};
        DisplaceChild(c, 0, 0, b.x2 - b.x1, b.y2 - b.y1, b.m);
        const bool as_counted = c.draws == b.draws;
        if (as_counted) CopyBack(b, tile);
        held.lock();
        if (!as_counted && b.order < first_off) {
          first_off = b.order;
          first_off_block = index;
          first_off_draws = c.draws;
        }
      }
      // The block to the right and the one below may be ready now: this thread goes on with
      // the first of them, the other is left for the next thread.
      const uint32_t row = index / side, col = index % side;
      uint32_t next = UINT32_MAX;
      if (col + 1 < side && --waiting_for[index + 1] == 0) next = index + 1;
      if (row + 1 < side && --waiting_for[index + side] == 0) {
        if (next == UINT32_MAX) {
          next = index + side;
        } else {
          ready.push_back(index + side);
          waiting_work.store(ready.size() - taken, std::memory_order_relaxed);
          woken.notify_one();
        }
      }
      index = next;
      if (++finished == blocks.size()) {
        all_done.store(true, std::memory_order_relaxed);
        woken.notify_all();
      }
    }
  }
};

}  // namespace

RectangleWork CountRectangleWork(int32_t width, int32_t height, unsigned computed_edges) {
  WorkCounter counter;
  return counter.Count(width, height, computed_edges);
}

BlockGrowth GrowInBlocks(DisplaceContext& c, float m, unsigned threads, int block_depth,
                         std::vector<BlockDraws>& known) {
  const int32_t last = static_cast<int32_t>(c.N) - 1;
  const uint32_t side = 1u << (block_depth - 1);
  const std::size_t count = static_cast<std::size_t>(side) * side;
  threads = std::min(threads, side);
  // The widest block at the depth: the spans there are 2^(splits - depth + 1) or one less.
  const std::size_t tile_stride = (std::size_t{1} << (std::countr_zero(c.N) - block_depth + 1)) + 1;
  // Everything is had before the first height is written, so that missing memory leaves the
  // matrix untouched.
  WorkCounter counter;
  std::vector<Block> blocks;
  std::vector<float> tiles;
  std::vector<uint8_t> waiting_for;
  std::vector<uint32_t> ready;
  try {
    counter.Count(last, last, 0);  // every shape of the grid, the blocks' among them
    blocks.resize(count);
    tiles.resize(threads * tile_stride * tile_stride);
    waiting_for.resize(count);
    ready.reserve(count);
    known.reserve(known.size() + 1);
  } catch (const std::bad_alloc&) {
    return BlockGrowth::NotStarted;
  }
  for (std::size_t i = 0; i < count; ++i) waiting_for[i] = (i % side != 0) + (i >= side);
  ready.push_back(0);  // the top-left block, ready at once
  DisplaceContext upper = c;
  UpperPass{upper, counter, blocks, known, block_depth, side}.Grow(0, 0, last, last, m, 1, 0, 0);
  Wavefront wave{blocks, side, c.matrix, c.N, c.Variable, tile_stride, tiles, waiting_for, ready};
  RunOnThreads(threads, [&] { wave.Grow(); });
  if (wave.first_off != UINT32_MAX) {
    known.push_back({wave.first_off_block, wave.first_off_draws});
    return BlockGrowth::MarkerMetAgain;
  }
  c = upper;
  return BlockGrowth::Grown;
}
