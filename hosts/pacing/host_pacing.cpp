/*
 * Computes when the next page shows, keeping its state in the caller's Pacer.
 */
#include "host_pacing.h"

PaceClock::time_point NextTick(Pacer& pacer, PaceClock::time_point now) {
  PaceClock::time_point due = pacer.tick + RefreshPeriod;
  // A zeroed tick could put due after now, so started alone marks the first page.
  pacer.tick = (!pacer.started || due <= now) ? now : due;
  pacer.started = true;
  return pacer.tick;
}
