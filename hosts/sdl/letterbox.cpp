#include "letterbox.h"

PictureArea FitPicture(int window_width, int window_height) {
  if (window_width <= 0 || window_height <= 0) return {0, 0, 0, 0};
  // 4:3, rounding down so the picture never spills over the window.
  if (int64_t(window_width) * 3 <= int64_t(window_height) * 4) {
    int height = int(int64_t(window_width) * 3 / 4);
    return {0, (window_height - height) / 2, window_width, height};
  }
  int width = int(int64_t(window_height) * 4 / 3);
  return {(window_width - width) / 2, 0, width, window_height};
}
