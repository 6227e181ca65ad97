// The main loop, driven through the page flips: the keys held in each pass and the Observer
// state they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "display.h"
#include "height_map.h"
#include "landview.h"
#include "pc_guest.h"
#include "observer.h"
#include "renderer.h"
#include "viewer_fixture.h"

namespace {

constexpr uint8_t Up = ScanUp, Down = ScanDown, Left = ScanLeft, Right = ScanRight,
                  Keypad5 = ScanKeypad5, Space = ScanSpace;

struct Step {
  int count;
  std::set<uint8_t> keys;  // held during count passes
};

// Flies the script and gives the Observer state after each pass: element k is the state
// after k passes (element 0 the start values).
std::vector<ObserverState> Fly(const std::vector<Step>& script) {
  std::vector<std::set<uint8_t>> held{{}};
  for (const Step& s : script)
    for (int i = 0; i < s.count; ++i) held.push_back(s.keys);
  const int passes = int(held.size()) - 1;
  std::vector<ObserverState> states;
  auto pc = FreshPc();
  int flipped = RunLandview(*pc, [&](Pc& p, int pass) {
    states.push_back(Observer);  // what passes 1 .. pass - 1 left
    for (uint8_t k : held[pass - 1])
      if (!held[pass].count(k)) PcFeedScanCode(p, PcBreakCode(k));
    for (uint8_t k : held[pass])
      if (!held[pass - 1].count(k)) PcFeedScanCode(p, k);
    if (pass == passes) TapEscape(p);
  });
  states.push_back(Observer);
  EXPECT_EQ(flipped, passes);
  return states;
}

using Field = int16_t ObserverState::*;

struct SequenceCase {
  const char* what;
  std::vector<Step> script;
  Field field;
  std::vector<int16_t> expected;  // after passes 1, 2, ...
};

std::vector<int16_t> Values(const std::vector<ObserverState>& states, Field field) {
  std::vector<int16_t> v;
  for (size_t k = 1; k < states.size(); ++k) v.push_back(states[k].*field);
  return v;
}

TEST(MainLoop, ControlSequences) {
  const SequenceCase cases[] = {
      {"Up from rest, then released", {{7, {Up}}, {6, {}}}, &ObserverState::speed,
       {1, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1, 0, 0}},
      {"Down from rest, then released", {{6, {Down}}, {6, {}}}, &ObserverState::speed,
       {-1, -2, -3, -4, -5, -5, -4, -3, -2, -1, 0, 0}},
      {"Up and Down from 0", {{3, {Up, Down}}}, &ObserverState::speed, {0, 0, 0}},
      {"Up and Down from 5", {{5, {Up}}, {3, {Up, Down}}}, &ObserverState::speed,
       {1, 2, 3, 4, 5, 4, 4, 4}},
      {"Up and Down from -5", {{5, {Down}}, {3, {Up, Down}}}, &ObserverState::speed,
       {-1, -2, -3, -4, -5, -5, -5, -5}},
      {"backward from the north edge: speed 1 does not move, then 1, 2, 3, 4 cells",
       {{7, {Down}}}, &ObserverState::y, {0, 1, 3, 6, 10, 14, 18}},
      {"Left from rest, then released", {{12, {Left}}, {11, {}}}, &ObserverState::turn_rate,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
      {"Right and Left from 10", {{10, {Left}}, {3, {Left, Right}}}, &ObserverState::turn_rate,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10}},
      {"Right and Left from -10", {{10, {Right}}, {3, {Left, Right}}},
       &ObserverState::turn_rate,
       {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -9, -9, -9}},
      {"keypad 5 stops the turn at once, even with an arrow held",
       {{4, {Left}}, {3, {Left, Keypad5}}, {2, {Left}}}, &ObserverState::turn_rate,
       {1, 2, 3, 4, 0, 0, 0, 1, 2}},
      {"turning right past 0 goes on at 359", {{4, {Right}}}, &ObserverState::heading,
       {359, 357, 354, 350}},
      {"Space held, then released, keeps level and direction",
       {{3, {Space}}, {2, {}}, {1, {Space}}}, &ObserverState::water_level, {2, 4, 6, 6, 6, 8}},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(Values(Fly(c.script), c.field), c.expected) << c.what;
}

TEST(MainLoop, WaterTopsAt162AndBottomsTwiceAt0) {
  std::vector<int16_t> expected;
  for (int w = 2; w <= 162; w += 2) expected.push_back(int16_t(w));
  for (int w = 160; w >= 0; w -= 2) expected.push_back(int16_t(w));
  expected.push_back(0);  // -2 is put back to 0
  expected.push_back(2);
  std::vector<ObserverState> states = Fly({{int(expected.size()), {Space}}});
  EXPECT_EQ(Values(states, &ObserverState::water_level), expected);
  EXPECT_EQ(states[81].water_level, 162);
  EXPECT_EQ(states[81].water_step, -2);
  EXPECT_EQ(states.back().water_step, 2);
}

TEST(MainLoop, TurningLeftPast359GoesOnAt0To9) {
  // Turn rates 1..10 give 55 degrees in ten passes, then 10 per pass: 355 at pass 40.
  std::vector<ObserverState> states = Fly({{42, {Left}}});
  EXPECT_EQ(states[10].heading, 55);
  EXPECT_EQ(states[40].heading, 355);
  EXPECT_EQ(states[41].heading, 5);
  EXPECT_EQ(states[42].heading, 15);
}

TEST(MainLoop, EdgesHoldOneCoordinateWhileTheOtherMoves) {
  // Heading 335 (north-north-east) forward: y stays at the north edge while x grows.
  std::vector<ObserverState> north = Fly({{5, {Right}}, {5, {}}, {20, {Up}}});
  EXPECT_EQ(north[10].heading, 335);
  for (int k = 11; k <= 30; ++k) EXPECT_EQ(north[k].y, 0) << k;
  EXPECT_GT(north[30].x, north[29].x);
  EXPECT_GT(north[30].x, 10);

  // Heading 25 backward: south-east, 4 rows and 2 columns a pass at speed -5, until the
  // south edge holds y at 206 and then the east edge holds x at 206.
  std::vector<ObserverState> south = Fly({{5, {Left}}, {5, {}}, {120, {Down}}});
  EXPECT_EQ(south[10].heading, 25);
  int first_south = 0;
  for (int k = 11; k <= 130; ++k) {
    EXPECT_LE(south[k].x, 206);
    EXPECT_LE(south[k].y, 206);
    EXPECT_GE(south[k].x, south[k - 1].x);
    EXPECT_GE(south[k].y, south[k - 1].y);
    if (!first_south && south[k].y == 206) first_south = k;
  }
  ASSERT_GT(first_south, 0);
  EXPECT_LT(south[first_south].x, 206);
  EXPECT_GT(south[first_south + 1].x, south[first_south].x);
  EXPECT_EQ(south[first_south + 1].y, 206);
  EXPECT_EQ(south[130].x, 206);
  EXPECT_EQ(south[130].y, 206);
}

TEST(MainLoop, EscapeTappedBetweenPassesEndsAtTheNextPass) {
  auto pc = FreshPc();
  InterruptRoutine system = pc->vectors[9];
  testing::internal::CaptureStdout();
  int passes = RunLandview(*pc, [](Pc& p, int pass) {
    if (pass == 3) TapEscape(p);
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-=[    Initializing Land Mesh    ]=-\n");
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(pc->vectors[9], system);   // the keyboard routine is gone again
  EXPECT_FALSE(PcInGraphicsMode(*pc));  // text mode
  EXPECT_EQ(KeyStateTable[ScanEscape].pressed, 1);
  EXPECT_EQ(KeyStateTable[ScanEscape].down, 0);
}

TEST(MainLoop, EachFrameIsShownOnePassAfterItIsDrawn) {
  auto pc = FreshPc();
  std::vector<std::vector<uint8_t>> shown;
  RunLandview(*pc, [&](Pc& p, int pass) {
    shown.emplace_back(64000);
    PcReadShownFrame(p, shown.back().data());
    if (pass == 1) PcFeedScanCode(p, Space);  // the water rises from pass 1 on
    if (pass == 4) TapEscape(p);
  });
  ASSERT_EQ(shown.size(), 4u);
  auto lit = [](const std::vector<uint8_t>& f) {
    return std::count_if(f.begin(), f.end(), [](uint8_t v) { return v != 0; });
  };
  EXPECT_EQ(lit(shown[0]), 0);     // the blank page at 16000
  EXPECT_GT(lit(shown[1]), 1000);  // pass 1 drew the start state
  EXPECT_NE(shown[2], shown[1]);   // pass 2 drew water 2
  EXPECT_NE(shown[3], shown[2]);   // pass 3 drew water 4
}

TEST(ResetLandviewState, PutsAFlownViewerBackToItsLoadValues) {
  auto pc = FreshPc();
  RunLandview(*pc, [](Pc& p, int pass) {
    if (pass == 1) {
      PcFeedScanCode(p, ScanUp);
      PcFeedScanCode(p, ScanLeft);
      PcFeedScanCode(p, ScanSpace);
    }
    if (pass == 20) TapEscape(p);
  });
  ASSERT_NE(Observer.y, 0);
  ASSERT_EQ(KeyStateTable[ScanUp].down, 1);

  ResetLandviewState();
  EXPECT_EQ(display_page, 0);
  EXPECT_EQ(draw_page, 16000);
  const ObserverState& o = Observer;
  EXPECT_TRUE(o.x == 0 && o.y == 0 && o.heading == 0 && o.speed == 0 && o.turn_rate == 0 &&
              o.water_level == 0 && o.water_step == 0);
  for (int k = 0; k < 128; ++k) EXPECT_TRUE(KeyStateTable[k].pressed == 0 && KeyStateTable[k].down == 0) << k;
  for (const PolarEntry& e : PolarTable) ASSERT_TRUE(e.distance == 0 && e.angle == 0);
  for (uint8_t v : PaletteBuffer) ASSERT_EQ(v, 0);

  // A run cut off with the viewer's routine in vector 9 leaves the saved handler pointing
  // elsewhere; after the reset the next install is KeyboardInterrupt again.
  SwapKeyboardVector(*pc);
  ASSERT_TRUE(PcGuestKeyboardInstalled(*pc));
  ResetLandviewState();
  auto next = FreshPc();
  SwapKeyboardVector(*next);
  EXPECT_EQ(next->vectors[9], KeyboardInterrupt);
}

// A map given at run time is the one flown over, until the host goes back to the built-in one.
TEST(MainLoop, FliesTheMapTheHostGives) {
  auto first_frame = [](auto&& before_start) {
    auto pc = FreshPc();
    before_start();
    std::vector<uint8_t> frame(64000);
    RunLandview(*pc, [&](Pc& p, int pass) {
      if (pass == 2) PcReadShownFrame(p, frame.data());  // what pass 1 drew
      if (pass == 2) TapEscape(p);
    });
    return frame;
  };
  std::vector<uint8_t> ridge(HeightMapSize);
  for (int i = 0; i < HeightMapSize; ++i) ridge[i] = uint8_t(i % 256 < 23 ? 0 : 90);
  const auto built_in = first_frame([] {});
  const auto given = first_frame([&] { UseHeightMap(ridge.data()); });
  EXPECT_NE(given, built_in);
  // Drawn as the renderer draws that map.
  auto pc = FreshPc();
  BuildPolarTable(PolarTable, 35, 35);
  CallBiosSetVideoMode(*pc, 0x13);
  SetModeX(*pc);
  CopyBackgroundPage(*pc);
  DrawTerrainOfMap(*pc, ridge.data(), 0, 0, 0, 0);
  FlipPages(*pc);
  std::vector<uint8_t> expected(64000);
  PcReadShownFrame(*pc, expected.data());
  EXPECT_EQ(given, expected);
  EXPECT_EQ(first_frame([] { UseHeightMap(nullptr); }), built_in);
}

}  // namespace
