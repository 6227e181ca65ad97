// Pacing of the viewer's loop in the window: one pass per refresh of the VGA's 70 Hz
// display. Each page shown waits for the next tick of a steady clock; a pass that took
// longer than a tick starts the count afresh instead of running the missed passes in a burst.
#pragma once

#include <chrono>

using PaceClock = std::chrono::steady_clock;

constexpr PaceClock::duration RefreshPeriod = std::chrono::nanoseconds(1'000'000'000 / 70);

struct Pacer {
  PaceClock::time_point tick;  // when the last page was put on show
  bool started;                // false until the first page
};

// The moment the page shown now should be put on show, and the new tick: the previous tick
// plus one period, or now when that moment has already passed (or this is the first page).
PaceClock::time_point NextTick(Pacer& pacer, PaceClock::time_point now);

// Sleeps until NextTick (no busy-wait).
void WaitForNextTick(Pacer& pacer);
