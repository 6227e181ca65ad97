// The height-map include file: the header and the data lines, cut into chunks of whole
// lines for the ordered output.
#include "include_format.h"

#include <cstdio>
#include <cstring>

#include "number_format.h"

namespace {

constexpr uint64_t MostDataLinesPerChunk = 256;

// "%2u" of 0 to 255.
struct ByteTexts {
  char text[256][4];
  uint8_t length[256];
  ByteTexts() {
    for (uint32_t v = 0; v < 256; ++v) {
      std::memset(text[v], 0, sizeof text[v]);
      length[v] = static_cast<uint8_t>(FormatWidth2(text[v], v) - text[v]);
    }
  }
};

// Height above the sea scaled to ZSize, truncated toward zero to 32 bits, low 8 bits.
uint32_t IncludeValue(float h, const LandscapeRun& run) {
  const double d = (static_cast<double>(h) - static_cast<double>(run.levels.SeaHeight)) *
                   static_cast<double>(run.params.ZSize) /
                   static_cast<double>(run.levels.HeightRange);
  // Outside the 32-bit range the conversion gives the "integer indefinite" INT32_MIN, whose
  // low 8 bits are 0, as the processor's own conversion does.
  int32_t t = INT32_MIN;
  if (d > -2147483649.0 && d < 2147483648.0) t = static_cast<int32_t>(d);
  return static_cast<uint32_t>(t) & 0xFFu;
}

void FormatDataChunk(const LandscapeRun& run, const ByteTexts& texts, LineRange lines,
                     TextBuffer& buffer) {
  const uint32_t perLine = run.N / 8;
  for (uint32_t r = lines.first; r < lines.last; ++r) {
    char* p = buffer.Room(3 + 4 * std::size_t{perLine} + 4);
    p = Put(p, "db ");
    const float* h = run.Height + std::size_t{r} * perLine;
    for (uint32_t i = 0; i < perLine; ++i) {
      const uint32_t v = IncludeValue(h[i], run);
      std::memcpy(p, texts.text[v], 4);
      p += texts.length[v];
      *p++ = ',';
    }
    p[-1] = '\r';  // the last value ends the line instead
    p = Put(p, "\n\t\t");
    buffer.Advance(p);
  }
}

}  // namespace

int WriteIncludeData(OrderedOutput* out, const LandscapeRun& run) {
  if (run.N < 8 || run.N % 8 != 0) {
    std::fprintf(stderr, "landgen: %s: the include file needs a multiple of 8 points per side\n",
                 out->shown_name.c_str());
    return 1;
  }
  out->pending += "\tVH_DATA\t";
  static const ByteTexts texts;
  const uint64_t lines = uint64_t{8} * run.N;
  const uint64_t length = ChunkLength(lines, MostDataLinesPerChunk);
  return WriteSection(out, ChunkCount(lines, length), [&](uint64_t chunk, TextBuffer& buffer) {
    FormatDataChunk(run, texts, ChunkLines(chunk, length, lines), buffer);
  });
}

void QueueIncludeHeader(OrderedOutput* out) {
  out->pending += ";;\r\n;; Varnholt Landscape Mesh File\r\n;;\r\n.fardata\tVH_MESH\r\n";
}
