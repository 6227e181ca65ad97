// Making in parallel and writing in order: whatever the threads and slots, every piece is
// written once, in order, never two writes at once; a refused write and a failing make stop
// the work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "in_order.h"

namespace {

// Each make leaves its piece number in its slot and the write looks for it there, so a slot reused
// too early or written before its make shows up as a mismatch.
TEST(InOrder, EveryPieceIsWrittenOnceInOrder) {
  struct Case {
    const char* what;
    uint64_t count;
    unsigned threads;
    std::size_t slots;
  };
  const Case cases[] = {
      {"one thread, one slot", 50, 1, 1},
      {"more threads than pieces", 3, 16, 32},
      {"many threads, few slots", 2000, 12, 2},
      {"many threads, twice as many slots", 2000, 12, 24},
      {"no piece", 0, 4, 8},
  };
  for (const Case& c : cases) {
    // UINT64_MAX is no piece number in these cases, so a slot that was never filled cannot pass
    // for a made one.
    std::vector<uint64_t> slot_piece(c.slots, UINT64_MAX);
    std::vector<uint64_t> written;
    std::atomic<int> writing{0};
    bool overlapped = false;
    const bool ok = MakeInOrder(
        c.count, c.threads, c.slots,
        [&](uint64_t piece, std::size_t slot) {
          // Pieces take uneven times, so later ones are often made first.
          if (piece % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
          // Stored without a lock: this relies on a slot belonging to one piece from its make
          // until its write is done.
          slot_piece[slot] = piece;
        },
        [&](uint64_t piece, std::size_t slot) {
          // fetch_add gives the count before adding, so anything but 0 means another write is
          // still under way.
          if (writing.fetch_add(1) != 0) overlapped = true;
          EXPECT_EQ(slot_piece[slot], piece) << c.what << ": the slot holds another piece";
          written.push_back(piece);
          writing.fetch_sub(1);
          return true;
        });
    EXPECT_TRUE(ok) << c.what;
    EXPECT_FALSE(overlapped) << c.what;
    std::vector<uint64_t> expected(c.count);
    for (uint64_t i = 0; i < c.count; ++i) expected[i] = i;
    // One comparison finds missing, repeated and misplaced pieces; with a count of 0 both lists
    // are empty.
    EXPECT_EQ(written, expected) << c.what;
  }
}

TEST(InOrder, ARefusedWriteOrAFailingMakeStopsTheRest) {
  std::vector<uint64_t> written;
  EXPECT_FALSE(MakeInOrder(
      1000, 8, 16, [](uint64_t, std::size_t) {},
      [&](uint64_t piece, std::size_t) {
        written.push_back(piece);
        return piece != 10;
      }));
  // The refused piece is recorded before false is returned: pieces 0 to 10 make 11.
  EXPECT_EQ(written.size(), 11u) << "nothing written after the refused piece";

  // The list is used again; leftovers from the first run would break the index check below.
  written.clear();
  EXPECT_THROW(MakeInOrder(
                   1000, 8, 16,
                   [](uint64_t piece, std::size_t) {
                     if (piece == 500) throw std::runtime_error("no memory");
                   },
                   [&](uint64_t piece, std::size_t) {
                     written.push_back(piece);
                     return true;
                   }),
               std::runtime_error);
  // At most pieces 0 to 499 come before the failing one; fewer is allowed, as the work may stop
  // before all of them are written.
  EXPECT_LE(written.size(), 500u) << "nothing written from the failed piece on";
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], i);
}

}  // namespace
