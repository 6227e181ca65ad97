// Pacing of the viewer's loop in a host: one pass per refresh of the VGA's 70 Hz display,
// whatever the host's own display refreshes at. Each page shown waits for the next tick of
// a steady clock; a pass that took longer than a tick (or a host that was held up, as a
// hidden browser tab is) starts the count afresh instead of running the missed passes in a
// burst. The rule is NextTick; each host sleeps until the tick in its own way.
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
