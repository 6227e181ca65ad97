// Where the picture goes in a window of any size: the 320 x 200 picture at the 4:3 shape a
// monitor gave it (each row 1.2 pixels tall), as large as fits, centred, black bars beside
// or above and below it.
#pragma once

#include <cstdint>

struct PictureArea {
  int x, y, width, height;
};

PictureArea FitPicture(int window_width, int window_height);
