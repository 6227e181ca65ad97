// A recorded flight as one animated GIF. The VGA palette is GIF's 256 colours, so every
// frame is exact. Browsers slow down frames shorter than 2/100 s, so instead of showing each
// pass of the loop for 1/70 s, 5 passes of every 7 are kept and each is shown for 2/100 s:
// 50 frames a second of 70 passes keep the flight at its real speed.
//
//   GifFlight gif;
//   if (!BeginGifFlight(gif, path, fault)) ...
//   for each pass: AddGifPass(gif, pass, indexes, rgb)   (passes counted from 1)
//   FinishGifFlight(gif, fault)    or AbandonGifFlight(gif)
//
// Each kept frame is stored as the rectangle that changed since the frame before it, its
// unchanged pixels transparent where a colour index is free for that, drawn over the frame
// before ("do not dispose"); a frame whose palette differs is stored whole with its own
// colour table. A reader that composites by the GIF rules thus gets each kept frame
// exactly. The file loops forever; a plain file appears under its name only once complete,
// a device, pipe or hard-linked file is written in place (common/output_target.h).
//
// A reason for memory that ran out (giflib's or a colour table's) is "PATH: not enough
// memory". A call that throws std::bad_alloc leaves the temporary to AbandonGifFlight.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "output_target.h"

struct GifFileType;

constexpr int GifFrameWidth = 320;
constexpr int GifFrameHeight = 200;
constexpr int GifFrameDelay = 2;  // hundredths of a second

// Whether pass k (k >= 1) becomes a frame: when floor(5k / 7) differs from floor(5(k - 1) / 7).
bool KeepGifPass(long pass);

struct GifFlight {
  OutputTarget file;                  // common/output_target.h's rules
  std::string path;                   // the name given
  std::FILE* stream = nullptr;        // the buffered stream the encoder writes
  GifFileType* gif = nullptr;
  long frames = 0;                    // frames written
  uint8_t global_rgb[768];            // the first frame's palette: the file's colour table
  uint8_t shown[GifFrameWidth * GifFrameHeight];  // the last frame written, and its palette
  uint8_t shown_rgb[768];
  bool have_last = false;             // the last pass offered, kept or not
  uint8_t last[GifFrameWidth * GifFrameHeight];
  uint8_t last_rgb[768];
};

// Opens path for the flight. Gives false with a one-line reason.
bool BeginGifFlight(GifFlight& flight, const std::string& path, std::string& fault);

// Offers pass number pass: 320 x 200 palette indexes, row by row, and the palette as 8-bit
// red, green, blue. Written when KeepGifPass(pass). Gives false with a one-line reason.
bool AddGifPass(GifFlight& flight, long pass, const uint8_t indexes[GifFrameWidth * GifFrameHeight],
                const uint8_t rgb[768], std::string& fault);

// Ends the file and puts it under its name. A flight too short to keep a frame gets its
// last pass as its one frame. Gives false with a one-line reason (nothing is then made).
bool FinishGifFlight(GifFlight& flight, std::string& fault);

// Drops the temporary; nothing is made (a file written in place is left as far as it went).
void AbandonGifFlight(GifFlight& flight);
