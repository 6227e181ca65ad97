// The Mode X display layer: three pages in the unchained 320 x 200 x 256 mode, the page
// flip and clear, and the palette.
#pragma once

#include <cstdint>

struct Pc;

// Display state. A page is 16,000 offsets of each plane: pixel (row, column) of the page at
// P is the byte at P + row * 80 + column / 4 in plane column % 4.
extern uint16_t display_page;              // shown (the CRT start address); 0 at start
extern uint16_t draw_page;                 // drawn into by the renderer; 16000 at start
constexpr uint16_t background_page = 32000;  // all colour 0, copied over draw_page each frame

// 256 entries of red, green, blue, 0 to 63 each; all 0 at start.
extern uint8_t PaletteBuffer[768];

// display_page, draw_page and PaletteBuffer back to their values at start.
void ResetDisplayState();

// Turns the BIOS mode 0x13 into the unchained mode, clears video memory and shows
// display_page. Returns 0.
int SetModeX(Pc& pc);

// Shows the page just drawn and draws next into the page that was shown.
void FlipPages(Pc& pc);

// Copies background_page over draw_page, four pixels per byte through the latches.
void CopyBackgroundPage(Pc& pc);

// Fills count entries from start with a ramp from (red1, green1, blue1) toward
// (red2, green2, blue2). A range that is empty or passes entry 255 changes nothing.
void PaletteRamp(uint8_t palette[768], uint16_t start, uint16_t count, uint8_t red1,
                 uint8_t green1, uint8_t blue1, uint8_t red2, uint8_t green2, uint8_t blue2);

// Sends the 768 bytes of the palette to the DAC, unchanged, from the start of a vertical
// retrace.
void SetPalette(Pc& pc, const uint8_t palette[768]);
