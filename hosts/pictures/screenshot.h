// Screenshots of the window: the 320 x 200 picture at the 4:3 of a monitor, 1280 x 960, as a
// PNG under a name that never replaces a file.
#pragma once

#include <cstdint>
#include <string>

constexpr int ScreenshotWidth = 1280;
constexpr int ScreenshotHeight = 960;

// Scales the shown picture (320 x 200 x RGB) to 1280 x 960 x RGB: output row r shows
// source row floor(r * 200 / 960), column c source column floor(c / 4).
void ScaleScreenshot(const uint8_t picture[320 * 200 * 3], uint8_t screenshot[ScreenshotWidth * ScreenshotHeight * 3]);

// The name of screenshot number n: "landview-0001.png", ..., "landview-10000.png".
std::string ScreenshotName(int number);

// Scales the picture and writes it as a PNG into folder ("" for the current one) under the
// first name ScreenshotName(n) with n >= next_number that no file has; never replaces a
// file, even one made meanwhile by another program. Gives true with name set (the path
// written) and next_number past it, or false with a one-line reason in fault ("PATH: not
// enough memory" when memory runs out; no temporary is left).
bool SaveScreenshot(const std::string& folder, const uint8_t picture[320 * 200 * 3], int& next_number,
                    std::string& name, std::string& fault);
