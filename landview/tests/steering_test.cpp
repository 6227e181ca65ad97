// SteerObserver, the loop's key-to-motion rules, without a PC: single passes from chosen
// states (edges, limits, wrap-arounds), and a long flight whose states must be those the
// main loop on the PC passes through.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "steering.h"
#include "viewer_fixture.h"

namespace {

struct Keys {
  KeyState table[128]{};
  // down: held now; released: pressed earlier and up now.
  explicit Keys(std::initializer_list<uint8_t> down, std::initializer_list<uint8_t> released = {}) {
    for (uint8_t code : released) table[code] = {1, 0};
    for (uint8_t code : down) table[code] = {1, 1};
  }
};

bool Same(const ObserverState& a, const ObserverState& b) {
  return a.x == b.x && a.y == b.y && a.heading == b.heading && a.speed == b.speed &&
         a.turn_rate == b.turn_rate && a.water_level == b.water_level && a.water_step == b.water_step;
}

std::string Shown(const ObserverState& o) {
  return "x " + std::to_string(o.x) + " y " + std::to_string(o.y) + " heading " +
         std::to_string(o.heading) + " speed " + std::to_string(o.speed) + " turn " +
         std::to_string(o.turn_rate) + " water " + std::to_string(o.water_level) + " step " +
         std::to_string(o.water_step);
}

TEST(SteerObserver, OnePassFromChosenStates) {
  struct Case {
    const char* what;
    ObserverState before;  // x, y, heading, speed, turn_rate, water_level, water_step
    std::initializer_list<uint8_t> down;
    ObserverState after;
    std::initializer_list<uint8_t> released = {};
  };
  const Case cases[] = {
      {"nothing held at rest", {10, 10, 0, 0, 0, 0, 2}, {}, {10, 10, 0, 0, 0, 0, 2}},
      {"keys pressed before but up now do nothing", {10, 10, 0, 0, 0, 0, 2}, {},
       {10, 10, 0, 0, 0, 0, 2}, {ScanUp, ScanLeft, ScanSpace}},
      {"forward at 5 due north: 4 rows", {10, 100, 0, 5, 0, 0, 2}, {ScanUp},
       {10, 96, 0, 5, 0, 0, 2}},
      {"forward at 5 due west (90): 4 columns", {100, 10, 90, 5, 0, 0, 2}, {ScanUp},
       {96, 10, 90, 5, 0, 0, 2}},
      {"released at 5: 4, and moves at 4", {10, 100, 0, 5, 0, 0, 2}, {}, {10, 97, 0, 4, 0, 0, 2}},
      {"backward at -5 due north: 4 rows south", {10, 100, 0, -5, 0, 0, 2}, {ScanDown},
       {10, 104, 0, -5, 0, 0, 2}},
      {"west edge holds x at 0", {1, 100, 90, 5, 0, 0, 2}, {ScanUp}, {0, 100, 90, 5, 0, 0, 2}},
      {"east edge holds x at 206", {205, 100, 270, 5, 0, 0, 2}, {ScanUp},
       {206, 100, 270, 5, 0, 0, 2}},
      {"south edge holds y at 206", {10, 205, 180, 5, 0, 0, 2}, {ScanUp},
       {10, 206, 180, 5, 0, 0, 2}},
      {"the heading turns before the move: 55, not 45", {100, 100, 45, 5, 10, 0, 2},
       {ScanUp, ScanLeft}, {96, 98, 55, 5, 10, 0, 2}},
      {"heading 355 plus 10 is 5", {100, 100, 355, 0, 10, 0, 2}, {ScanLeft},
       {100, 100, 5, 0, 10, 0, 2}},
      {"heading 3 minus 10 is 353", {100, 100, 3, 0, -10, 0, 2}, {ScanRight},
       {100, 100, 353, 0, -10, 0, 2}},
      {"keypad 5 with Left held: no turn", {100, 100, 40, 0, 6, 0, 2}, {ScanLeft, ScanKeypad5},
       {100, 100, 40, 0, 0, 0, 2}},
      {"Up and Down at -5: -5", {100, 100, 0, -5, 0, 0, 2}, {ScanUp, ScanDown},
       {100, 104, 0, -5, 0, 0, 2}},
      {"water 160 rising: 162, step turns", {10, 10, 0, 0, 0, 160, 2}, {ScanSpace},
       {10, 10, 0, 0, 0, 162, -2}},
      {"water 162 with Space up: step turns all the same", {10, 10, 0, 0, 0, 162, 2}, {},
       {10, 10, 0, 0, 0, 162, -2}},
      {"water 0 falling: 0 and rising again", {10, 10, 0, 0, 0, 0, -2}, {ScanSpace},
       {10, 10, 0, 0, 0, 0, 2}},
      {"Escape and other keys steer nothing", {10, 10, 0, 0, 0, 0, 2},
       {ScanEscape, PcFindScanKey("KeyA")->make}, {10, 10, 0, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    Keys keys(c.down, c.released);
    ObserverState o = c.before;
    SteerObserver(keys.table, o);
    EXPECT_TRUE(Same(o, c.after)) << c.what << ": " << Shown(o) << ", wanted " << Shown(c.after);
  }
}

TEST(SteerObserver, IsWhatTheMainLoopDoesEachPass) {
  // A long flight with every key, through the PC; SteerObserver alone, fed the same keys from
  // the start state, must pass through the same states.
  const uint8_t keys[] = {ScanUp, ScanDown, ScanLeft, ScanRight, ScanKeypad5, ScanSpace};
  std::vector<std::vector<uint8_t>> held{{}};
  unsigned bits = 0;
  for (int pass = 1; pass <= 400; ++pass) {
    if (pass % 7 == 0) bits = (bits * 37 + 11) % 64;  // a new set of keys every 7 passes
    std::vector<uint8_t> now;
    for (int k = 0; k < 6; ++k)
      if (bits >> k & 1) now.push_back(keys[k]);
    held.push_back(now);
  }
  std::vector<ObserverState> flown;
  auto pc = FreshPc();
  const int passes = int(held.size()) - 1;
  RunLandview(*pc, [&](Pc& p, int pass) {
    flown.push_back(Observer);
    for (uint8_t k : held[pass - 1]) PcFeedScanCode(p, PcBreakCode(k));
    for (uint8_t k : held[pass]) PcFeedScanCode(p, k);
    if (pass == passes) TapEscape(p);
  });
  flown.push_back(Observer);
  ASSERT_EQ(int(flown.size()), passes + 1);

  ObserverState o{0, 0, 0, 0, 0, 0, 2};
  for (int pass = 1; pass <= passes; ++pass) {
    Keys down{};
    for (uint8_t k : held[pass]) down.table[k] = {1, 1};
    SteerObserver(down.table, o);
    ASSERT_TRUE(Same(o, flown[pass])) << "pass " << pass << ": " << Shown(o) << ", the loop "
                                      << Shown(flown[pass]);
  }
  EXPECT_NE(flown.back().x, 0);  // the flight went somewhere
}

}  // namespace
