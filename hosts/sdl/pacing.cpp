/*
 * Holds a loop to the refresh rate by moving a stored tick on one period per call and sleeping
 * until that tick.
 */
#include "pacing.h"

#include <thread>

PaceClock::time_point NextTick(Pacer& pacer, PaceClock::time_point now) {
  PaceClock::time_point due = pacer.tick + RefreshPeriod;
  pacer.tick = (!pacer.started || due <= now) ? now : due;
  pacer.started = true;
  return pacer.tick;
}

void WaitForNextTick(Pacer& pacer) {
  PaceClock::time_point now = PaceClock::now();
  PaceClock::time_point tick = NextTick(pacer, now);
  if (tick > now) std::this_thread::sleep_until(tick);
}
