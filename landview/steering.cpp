// The key-to-motion rules of the main loop.
#include "steering.h"

#include "pc_scan_codes.h"
#include "renderer.h"

void SteerObserver(const KeyState keys[128], ObserverState& o) {
  auto is_down = [keys](uint8_t code) { return keys[code].down != 0; };

  if (is_down(ScanUp)) {
    if (o.speed < 5) ++o.speed;
  } else {
    if (o.speed > 0) --o.speed;
  }
  if (is_down(ScanDown)) {
    if (o.speed > -5) --o.speed;
  } else {
    if (o.speed < 0) ++o.speed;
  }

  if (is_down(ScanRight)) {
    if (o.turn_rate > -10) --o.turn_rate;
  } else {
    if (o.turn_rate < 0) ++o.turn_rate;
  }
  if (is_down(ScanLeft)) {
    if (o.turn_rate < 10) ++o.turn_rate;
  } else {
    if (o.turn_rate > 0) --o.turn_rate;
  }
  if (is_down(ScanKeypad5)) o.turn_rate = 0;

  if (is_down(ScanSpace)) o.water_level = int16_t(o.water_level + o.water_step);
  if (o.water_level < 0) {
    o.water_step = 2;
    o.water_level = 0;
  }
  if (o.water_level > 160) o.water_step = -2;

  // The wrap must come before the sine lookups. They take the low nine bits of the angle, so a
  // heading of -1 would be read as 511, less 360, which is 151 and not 359.
  o.heading = int16_t(o.heading + o.turn_rate);
  while (o.heading < 0) o.heading = int16_t(o.heading + 360);
  while (o.heading >= 360) o.heading = int16_t(o.heading - 360);

  // The product stays within 127 * 5 = 635, and the division drops the fraction toward zero: speed
  // 1 gives at most 127 / 128 = 0 cells, speed 5 gives 4.
  o.x = int16_t(o.x - int16_t(SinByte(o.heading) * o.speed) / 128);
  o.y = int16_t(o.y - int16_t(CosByte(o.heading) * o.speed) / 128);

  if (o.x > 206) o.x = 206;
  if (o.y > 206) o.y = 206;
  if (o.y < 0) o.y = 0;
  if (o.x < 0) o.x = 0;
}
