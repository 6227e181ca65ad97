// The pacing rule, on a clock the test controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "host_pacing.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::microseconds;

TEST(HostPacing, OnePeriodApartAndLateFramesStartAfresh) {
  using std::chrono::milliseconds;
  const PaceClock::time_point t0{};
  struct Step {
    PaceClock::duration now;     // since t0
    PaceClock::duration tick;    // expected tick, since t0
  };
  // First page at 5 ms: shown at once. Early calls wait for tick + period; a call after
  // that moment is shown at once and counts from there (no catching up).
  const Step steps[] = {
      {milliseconds(5), milliseconds(5)},
      {milliseconds(6), milliseconds(5) + RefreshPeriod},
      {milliseconds(5) + RefreshPeriod + milliseconds(1), milliseconds(5) + 2 * RefreshPeriod},
      {milliseconds(100), milliseconds(100)},
      {milliseconds(100) + RefreshPeriod, milliseconds(100) + RefreshPeriod},
      {milliseconds(101) + RefreshPeriod, milliseconds(100) + 2 * RefreshPeriod},
  };
  Pacer pacer{};
  for (const Step& s : steps) EXPECT_EQ(NextTick(pacer, t0 + s.now) - t0, s.tick);
  EXPECT_EQ(RefreshPeriod, std::chrono::nanoseconds(14'285'714));
}
// A host's loop on a simulated clock: each pass works for `work`, then sleeps until the
// tick, waking `late` after it (a timer's granularity); once, at `stall_at`, the host is
// held up for `stall` (a hidden browser tab, a machine under load). Gives the times at
// which pages were shown.
struct HostRun {
  const char* name;
  PaceClock::duration work;
  PaceClock::duration late;
  PaceClock::duration stall_at;
  PaceClock::duration stall;
};

std::vector<PaceClock::duration> RunHost(const HostRun& run, PaceClock::duration length) {
  const PaceClock::time_point t0{};
  PaceClock::time_point now = t0;
  Pacer pacer{};
  std::vector<PaceClock::duration> shown;
  bool stalled = false;
  while (now - t0 < length) {
    now += run.work;
    if (!stalled && now - t0 >= run.stall_at) {
      now += run.stall;
      stalled = true;
    }
    const PaceClock::time_point tick = NextTick(pacer, now);
    if (tick > now) now = tick + run.late;
    shown.push_back(now - t0);
  }
  return shown;
}

TEST(HostPacing, SeventyPassesASecondWhateverTheTimerAndNoBurstAfterAStall) {
  const HostRun runs[] = {
      {"exact timer", milliseconds(2), {}, std::chrono::hours(1), {}},
      {"timer a millisecond late", milliseconds(2), milliseconds(1), std::chrono::hours(1), {}},
      {"slow passes", milliseconds(12), microseconds(900), std::chrono::hours(1), {}},
      {"held up for a second", milliseconds(2), microseconds(500), milliseconds(3000), milliseconds(1000)},
  };
  for (const HostRun& run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<PaceClock::duration> shown = RunHost(run, milliseconds(10000));
    const bool held_up = run.stall > PaceClock::duration{};
    // 70 a second over 10 seconds, less the second held up: the missed passes are lost.
    const long expected = held_up ? 630 : 700;
    EXPECT_NEAR(long(shown.size()), expected, 2);
    // Never two pages closer than a period (less the timer's lateness): no burst, not even
    // right after the stall.
    for (size_t i = 2; i < shown.size(); ++i)
      EXPECT_GE(shown[i] - shown[i - 1], RefreshPeriod - run.late) << "page " << i;
  }
}

}  // namespace
