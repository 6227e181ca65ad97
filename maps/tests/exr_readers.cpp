/*
 * Decodes an EXR file into width, height, channel names and the first channel's floats, once
 * through OpenEXR and once through tinyexr. Both readers fill the same struct, so a caller can
 * compare them value by value. On false, why holds the reason and exr may be partly overwritten.
 */
#include "exr_readers.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <tinyexr.h>

#include <exception>

bool ReadExrWithOpenExr(const std::string& path, ExrHeights& exr, std::string& why) {
  try {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // The data window's max is inclusive: 0 to 255 is 256 pixels.
    exr.width = uint32_t(window.max.x - window.min.x + 1);
    exr.height = uint32_t(window.max.y - window.min.y + 1);
    exr.channels.clear();
    for (auto c = file.header().channels().begin(); c != file.header().channels().end(); ++c) {
      if (c.channel().type != Imf::FLOAT) {
        why = std::string("channel ") + c.name() + " is not 32-bit float";
        return false;
      }
      exr.channels.push_back(c.name());
    }
    if (exr.channels.empty()) {
      why = "no channel";
      return false;
    }
    exr.values.assign(size_t{exr.width} * exr.height, 0.0f);
    Imf::FrameBuffer frame;
    // OpenEXR finds a pixel by its absolute window coordinates, so base is moved back to make the
    // window's first pixel land on values[0]. With min (2, 3) and width 10, base lies 32 floats
    // before the data.
    char* base = reinterpret_cast<char*>(exr.values.data()) -
                 (ptrdiff_t(window.min.x) + ptrdiff_t(window.min.y) * exr.width) * ptrdiff_t(sizeof(float));
    // Only the first channel gets a slice, so the others are checked and named but not read.
    frame.insert(exr.channels[0], Imf::Slice(Imf::FLOAT, base, sizeof(float), size_t{exr.width} * sizeof(float)));
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}

bool ReadExrWithTinyExr(const std::string& path, ExrHeights& exr, std::string& why) {
  EXRVersion version;
  if (ParseEXRVersionFromFile(&version, path.c_str()) != TINYEXR_SUCCESS) {
    why = "not an EXR file";
    return false;
  }
  EXRHeader header;
  InitEXRHeader(&header);
  const char* error = nullptr;
  if (ParseEXRHeaderFromFile(&header, &version, path.c_str(), &error) != TINYEXR_SUCCESS) {
    // The message is copied into why before the library's string is freed.
    why = error ? error : "bad header";
    FreeEXRErrorMessage(error);
    return false;
  }
  EXRImage image;
  InitEXRImage(&image);
  bool ok = LoadEXRImageFromFile(&image, &header, path.c_str(), &error) == TINYEXR_SUCCESS;
  if (!ok) {
    why = error ? error : "cannot load";
    FreeEXRErrorMessage(error);
  } else if (header.num_channels < 1 || header.pixel_types[0] != TINYEXR_PIXELTYPE_FLOAT || image.tiles) {
    why = "not one scan-line float channel";
    ok = false;
  } else {
    exr.width = uint32_t(image.width);
    exr.height = uint32_t(image.height);
    exr.channels.clear();
    for (int c = 0; c < header.num_channels; ++c) exr.channels.push_back(header.channels[c].name);
    const float* v = reinterpret_cast<const float*>(image.images[0]);
    exr.values.assign(v, v + size_t{exr.width} * exr.height);
  }
  // Reached on success and on failure alike; the values were copied out above, so they outlive the
  // image.
  FreeEXRImage(&image);
  FreeEXRHeader(&header);
  return ok;
}
