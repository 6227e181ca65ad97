// The Observer state: where the viewer stands and how it moves. The main routine owns it for
// the whole run; it lives in static data so that a host's page-shown hook can look at
// it (the tests do).
#pragma once

#include <cstdint>

struct ObserverState {
  int16_t x;            // Height map column of the view window's west edge, 0 to 206
  int16_t y;            // Height map row of its north edge, 0 to 206
  int16_t heading;      // degrees, 0 north, 90 west; 0 to 359
  int16_t speed;        // -5 to 5, backward when negative
  int16_t turn_rate;    // -10 to 10, degrees per frame, positive turns left
  int16_t water_level;  // 0 to 162
  int16_t water_step;   // 2 or -2
};

extern ObserverState Observer;
