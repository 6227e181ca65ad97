#include "map_exr.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <exception>
#include <new>

namespace {

// The library writes through a stream that it also seeks back in (for the table of line
// offsets): a string in memory, grown as it goes.
class StringStream : public Imf::OStream {
 public:
  explicit StringStream(std::string& bytes) : Imf::OStream("(memory)"), bytes_(bytes) {}
  void write(const char c[], int n) override {
    const size_t end = at_ + size_t(n);
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy_n(c, n, bytes_.data() + at_);
    at_ = end;
  }
  uint64_t tellp() override { return at_; }
  void seekp(uint64_t pos) override { at_ = pos; }

 private:
  std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

bool EncodeExrHeights(const float* heights, uint32_t width, uint32_t height, size_t row_stride, unsigned threads,
                      std::string& bytes, std::string& why) {
  bytes.clear();
  try {
    if (threads > 1 && Imf::globalThreadCount() != int(threads)) Imf::setGlobalThreadCount(int(threads));
    Imf::Header header(static_cast<int>(width), static_cast<int>(height));
    header.compression() = Imf::ZIP_COMPRESSION;
    header.channels().insert("R", Imf::Channel(Imf::FLOAT));
    StringStream stream(bytes);
    Imf::OutputFile file(stream, header);
    Imf::FrameBuffer frame;
    // The library addresses pixel (x, y) at base + x * xStride + y * yStride.
    frame.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(heights)), sizeof(float),
                                 row_stride * sizeof(float)));
    file.setFrameBuffer(frame);
    file.writePixels(static_cast<int>(height));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}
