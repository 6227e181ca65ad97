// The 3D Studio ASCII scene: the header, the vertex list and the face list with materials,
// each section cut into chunks of whole lines for the ordered output.
#include "scene_format.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "layer_rule.h"
#include "number_format.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";

// Upper limits given to ChunkLength. A cell needs at most 2 * (74 + 32) = 212 bytes, so 8192 cells
// take at most 1,736,704 bytes and fit the 2 MiB first room of a TextBuffer without growing it.
constexpr uint64_t MostVerticesPerChunk = 16384;
constexpr uint64_t MostCellsPerChunk = 8192;

// "Vertex 4294967295:  X: " + X + "     Y: " + Y + "     Z: " + Z + line end.
constexpr std::size_t MaxCoordinateLength = 24;
// Must cover the longest line, because Put and the number formatters do not check for space. Z
// gets the full MaxFixedLength since its size depends on the heights; X and Y are bounded by the
// 32-bit product.
constexpr std::size_t MaxVertexLine = 7 + 10 + 6 + MaxCoordinateLength + 8 +
                                      MaxCoordinateLength + 8 + MaxFixedLength + 2;
// "Face 4294967295:    A:4294967295 B:4294967295 C:4294967295 AB:1 BC:1 CA:1" + line end.
constexpr std::size_t MaxFaceLine = 5 + 10 + 6 + 10 + 3 + 10 + 3 + 10 + 15 + 2;

// Text of one grid coordinate, c × size ÷ N: the exact 32-bit product divided in double.
struct CoordinateText {
  // Only the first `length` bytes are text; the rest has no meaning.
  char text[MaxCoordinateLength];
  uint8_t length;
};

// Column 3 of 16 with size 200 gives 600 / 16, so "37.500000". The last column gives 187.5: the
// grid stops one step short of size. Even the largest 32-bit product makes 17 characters, which
// fits MaxCoordinateLength.
CoordinateText FormatCoordinate(uint32_t c, int16_t size, uint32_t N) {
  const uint32_t product = c * static_cast<uint32_t>(size);
  CoordinateText t;
  char wide[MaxFixedLength];
  char* end = FormatFixed6(wide, static_cast<double>(product) / static_cast<double>(N));
  t.length = static_cast<uint8_t>(end - wide);
  std::memcpy(t.text, wide, t.length);
  return t;
}

// Writes all 24 bytes whatever the length, so the room must reach that far past out. The surplus
// is overwritten by the text that follows on the line.
char* PutCoordinate(char* out, const CoordinateText& t) {
  std::memcpy(out, t.text, MaxCoordinateLength);  // fixed-size copy; the length decides
  return out + t.length;
}

// Scales without subtracting MinHeight, so the lowest point need not be at 0: height 0.5 with
// ZSize 200 and a range of 2 gives 50. The range must not be 0; AddElements reports such a run as
// NoLandmass.
double VertexZ(float h, const LandscapeRun& run) {
  return static_cast<double>(h) * static_cast<double>(run.params.ZSize) /
         static_cast<double>(run.levels.HeightRange);
}

void FormatVertexChunk(const LandscapeRun& run, const std::vector<CoordinateText>& xs,
                       LineRange lines, TextBuffer& buffer) {
  const uint32_t N = run.N;
  const uint32_t first = lines.first;
  const uint32_t last = lines.last;
  // A chunk may start in mid-row: with N = 16, vertex 20 is x = 4, y = 1. Dividing once here lets
  // the loop step x and y by counting.
  uint32_t x = first % N;
  uint32_t y = first / N;
  CoordinateText yText = FormatCoordinate(y, run.params.YSize, N);
  for (uint32_t k = first; k < last; ++k) {
    char* p = buffer.Room(MaxVertexLine);
    p = Put(p, "Vertex ");
    p = FormatUnsigned(p, k);
    p = Put(p, ":  X: ");
    p = PutCoordinate(p, xs[x]);
    p = Put(p, "     Y: ");
    p = PutCoordinate(p, yText);
    p = Put(p, "     Z: ");
    p = FormatFixed6(p, VertexZ(run.Height[k], run));
    p = Put(p, LineEnd);
    buffer.Advance(p);
    if (++x == N) {
      x = 0;
      ++y;
      // After the last vertex of the grid y equals N, and there is no further row to format.
      if (y < N) yText = FormatCoordinate(y, run.params.YSize, N);
    }
  }
}

}  // namespace

char* FormatSceneX(char* out, uint32_t x, const LandscapeRun& run) {
  const CoordinateText t = FormatCoordinate(x, run.params.XSize, run.N);
  // Copies just the text, unlike PutCoordinate: the caller's space is only promised to hold
  // MaxFixedLength bytes.
  std::memcpy(out, t.text, t.length);
  return out + t.length;
}

char* FormatSceneY(char* out, uint32_t y, const LandscapeRun& run) {
  const CoordinateText t = FormatCoordinate(y, run.params.YSize, run.N);
  std::memcpy(out, t.text, t.length);
  return out + t.length;
}

char* FormatSceneZ(char* out, uint32_t k, const LandscapeRun& run) { return FormatFixed6(out, VertexZ(run.Height[k], run)); }

int WriteSceneVertices(OrderedOutput* out, const LandscapeRun& run) {
  out->pending += "Vertex list:\r\n";
  std::vector<CoordinateText> xs(run.N);
  // The X texts repeat in every row, so they are made once, before the formatting threads start,
  // and are only read by them.
  for (uint32_t x = 0; x < run.N; ++x) xs[x] = FormatCoordinate(x, run.params.XSize, run.N);
  const uint64_t length = ChunkLength(run.VertexCount, MostVerticesPerChunk);
  return WriteSection(out, ChunkCount(run.VertexCount, length),
                      [&](uint64_t chunk, TextBuffer& buffer) {
                        FormatVertexChunk(run, xs, ChunkLines(chunk, length, run.VertexCount),
                                          buffer);
                      });
}

namespace {

// In the order of SceneMaterial, the layers ChooseFaceLayer gives.
constexpr std::string_view MaterialLines[] = {
    "Material:\"WHITE MATTE\"\r\n",
    "Material:\"BLUE GLASS\"\r\n",
    "Material:\"BEIGE MATTE\"\r\n",
    "Material:\"GREEN MATTE\"\r\n",
};

// The material rule on the run's heights: the rise in Z units (ZSize over the height
// range), the grid step size ÷ N.
LayerRule MakeSceneRule(const LandscapeRun& run) {
  const HeightLevels& levels = run.levels;
  LayerRule rule;
  rule.sea_height = levels.SeaHeight;
  rule.snow_height = levels.SnowHeight;
  // A flat run has no steep corner (the range is 0: no rise to scale).
  rule.rise_scale = levels.HeightRange > 0 ? static_cast<double>(run.params.ZSize) /
                                                 static_cast<double>(levels.HeightRange)
                                           : 0;
  rule.count = static_cast<double>(run.N);
  rule.span_x = static_cast<double>(run.params.XSize);
  rule.span_y = static_cast<double>(run.params.YSize);
  return rule;
}

// Both the written material line and SceneFaceMaterial come through here, so a reader of the
// numbers gets the same material as the file.
uint8_t ChooseFaceMaterial(float hA, float hB, float hC, const LandscapeRun& run) {
  return ChooseFaceLayer(hA, hB, hC, MakeSceneRule(run));
}

char* PutFace(char* p, uint32_t face, uint32_t a, uint32_t b, uint32_t c) {
  p = Put(p, "Face ");
  p = FormatUnsigned(p, face);
  p = Put(p, ":    A:");
  p = FormatUnsigned(p, a);
  p = Put(p, " B:");
  p = FormatUnsigned(p, b);
  p = Put(p, " C:");
  p = FormatUnsigned(p, c);
  return Put(p, " AB:1 BC:1 CA:1\r\n");
}

// Each cell is split along the diagonal from corner + 1 to corner + N, both faces turning the same
// way. With N = 16, cell 20 is x = 5, y = 1, corner 21: face 40 is 21, 22, 37 and face 41 is 22,
// 38, 37. Numbers follow from the cell alone, so chunks need nothing from each other.
void FormatFaceChunk(const LandscapeRun& run, LineRange cells, TextBuffer& buffer) {
  const uint32_t N = run.N;
  const uint32_t first = cells.first;
  const uint32_t last = cells.last;
  const bool materials = run.params.Materials != 0;
  uint32_t x = first % (N - 1);
  uint32_t y = first / (N - 1);
  for (uint32_t cell = first; cell < last; ++cell) {
    const uint32_t face = 2 * cell;  // 2 (y (N - 1) + x)
    const uint32_t corner = y * N + x;
    const uint32_t a0 = corner, b0 = corner + 1, c0 = corner + N;
    const uint32_t a1 = corner + 1, b1 = corner + N + 1, c1 = corner + N;
    // One request covers both faces and their materials, as nothing below checks the space; p
    // stays valid because the buffer cannot grow before Advance.
    char* p = buffer.Room(2 * (MaxFaceLine + MaxMaterialLine));
    p = PutFace(p, face, a0, b0, c0);
    if (materials) p = WriteFaceMaterial(p, a0, b0, c0, run);
    p = PutFace(p, face + 1, a1, b1, c1);
    if (materials) p = WriteFaceMaterial(p, a1, b1, c1, run);
    buffer.Advance(p);
    if (++x == N - 1) {
      x = 0;
      ++y;
    }
  }
}

}  // namespace

int WriteSceneFaces(OrderedOutput* out, const LandscapeRun& run) {
  out->pending += "Face list:\r\n";
  // Widened before multiplying so the product is not cut to 32 bits. N = 16 gives 225 cells, hence
  // 450 faces.
  const uint64_t cells = uint64_t{run.N - 1} * (run.N - 1);
  const uint64_t length = ChunkLength(cells, MostCellsPerChunk);
  return WriteSection(out, ChunkCount(cells, length), [&](uint64_t chunk, TextBuffer& buffer) {
    FormatFaceChunk(run, ChunkLines(chunk, length, cells), buffer);
  });
}

// Only appends to pending, so it must be called before WriteSceneVertices for the header to come
// first in the file.
void QueueSceneHeader(OrderedOutput* out, const LandscapeRun& run) {
  // The longest text is 20 + 10 + 12 + 10 = 52 characters.
  char counts[64];
  char* p = Put(counts, "Tri-mesh, Vertices: ");
  p = FormatUnsigned(p, run.VertexCount);
  p = Put(p, "     Faces: ");
  p = FormatUnsigned(p, run.FaceCount);
  out->pending += "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
                  "Named object: \"Fractal Mtn\"\r\n";
  out->pending.append(counts, p);
  out->pending += LineEnd;
}

char* WriteFaceMaterial(char* out, uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run) {
  const uint8_t m = ChooseFaceMaterial(run.Height[A], run.Height[B], run.Height[C], run);
  // The layer is used as an index unchecked, so it must stay within 0 to 3. The longest of these
  // lines is 24 bytes, within MaxMaterialLine; a longer name would need that limit raised.
  return Put(out, MaterialLines[m]);
}

uint8_t SceneFaceMaterial(uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run) {
  return ChooseFaceMaterial(run.Height[A], run.Height[B], run.Height[C], run);
}
