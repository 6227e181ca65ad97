// Mesh output: the 3D Studio ASCII scene (header, vertex list, face list with materials) and
// the height-map include file.
//
// Each section is cut into chunks of whole lines. A chunk is formatted into a text buffer
// and the buffers are written to the file in chunk order, so the file is the same bytes
// whatever the thread count.
#include "writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "number_format.h"

struct MeshFile {
  int fd = -1;
  std::string name;
  unsigned threads = 1;
  std::string pending;  // header bytes not yet written; they go out with the first section
  bool failed = false;  // a write failed and was reported
};

namespace {

constexpr std::string_view LineEnd = "\r\n";

// Growing text of one chunk.
struct TextBuffer {
  std::vector<char> bytes;
  std::size_t used = 0;

  // Room for at least count more bytes at the end of the text.
  char* Room(std::size_t count) {
    if (bytes.size() - used < count) {
      std::size_t size = bytes.size() * 2;
      if (size < used + count) size = used + count;
      bytes.resize(size);
    }
    return bytes.data() + used;
  }
  void Advance(char* end) { used = static_cast<std::size_t>(end - bytes.data()); }
};

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void ReportFileError(const MeshFile* file, int error) {
  std::fprintf(stderr, "landgen: %s: %s\n", file->name.c_str(), std::strerror(error));
}

// Writes all of data; on failure reports it once and marks the file failed.
bool WriteAll(MeshFile* file, const char* data, std::size_t size) {
  if (file->failed) return false;
  while (size > 0) {
    ssize_t done = ::write(file->fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      ReportFileError(file, errno);
      file->failed = true;
      return false;
    }
    if (done == 0) {
      ReportFileError(file, EIO);
      file->failed = true;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool WritePending(MeshFile* file) {
  if (file->pending.empty()) return !file->failed;
  bool ok = WriteAll(file, file->pending.data(), file->pending.size());
  file->pending.clear();
  return ok;
}

// Formats chunks 0 to count - 1 of a section with format(chunk, buffer) on one thread, and
// writes them in order. Gives 0, or 1 when a write failed.
template <typename FormatChunk>
int WriteSectionInline(MeshFile* file, uint64_t count, FormatChunk& format) {
  TextBuffer buffer;
  for (uint64_t chunk = 0; chunk < count; ++chunk) {
    buffer.used = 0;
    format(chunk, buffer);
    if (!WriteAll(file, buffer.bytes.data(), buffer.used)) return 1;
  }
  return 0;
}

constexpr uint64_t NoChunk = UINT64_MAX;

// One of the bounded buffers between the formatting threads and the writing thread.
struct Slot {
  TextBuffer buffer;
  uint64_t chunk = NoChunk;          // the chunk formatted and waiting in it
  std::condition_variable freed;     // formatters waiting for this slot wait on it
};

// The hand-over between the formatting threads and the writing thread. Chunk c is formatted
// into slot c % slot_count, once chunk c - slot_count has been written out of it, so at most
// slot_count chunks are held at any time. Each wait has its own condition, so a finished
// chunk wakes only the thread that needs it.
struct SectionQueue {
  explicit SectionQueue(std::size_t count) : slots(count), slot_count(count) {}
  std::mutex lock;
  std::vector<Slot> slots;
  const uint64_t slot_count;
  std::condition_variable chunk_ready;  // the writer waits on it for chunk `written`
  uint64_t written = 0;                 // chunks written so far
  std::atomic<uint64_t> next{0};        // the next chunk to format
  bool stop = false;                    // a write failed: formatters give up
  bool out_of_memory = false;           // a formatter could not grow its buffer
};

template <typename FormatChunk>
void FormatChunks(SectionQueue& q, uint64_t count, FormatChunk& format) {
  for (;;) {
    const uint64_t chunk = q.next.fetch_add(1);
    if (chunk >= count) return;
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    {
      std::unique_lock<std::mutex> hold(q.lock);
      slot.freed.wait(hold, [&] { return q.stop || q.written + q.slot_count > chunk; });
      if (q.stop) return;
    }
    slot.buffer.used = 0;
    bool formatted = true;
    try {
      format(chunk, slot.buffer);
    } catch (const std::bad_alloc&) {
      formatted = false;
    }
    bool wanted;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (formatted) {
        slot.chunk = chunk;
      } else {
        q.out_of_memory = true;
      }
      wanted = !formatted || q.written == chunk;
    }
    if (wanted) q.chunk_ready.notify_one();
    if (!formatted) return;
  }
}

// Formats chunks 0 to count - 1 of a section with format(chunk, buffer) on the writer
// threads and writes them in order from the calling thread. Gives 0, or 1 when a write
// failed.
template <typename FormatChunk>
int WriteSection(MeshFile* file, uint64_t count, FormatChunk format) {
  if (!WritePending(file)) return 1;
  uint64_t threads = file->threads;
  if (threads > count) threads = count;
  if (threads <= 1) return WriteSectionInline(file, count, format);

  SectionQueue q(static_cast<std::size_t>(2 * threads));
  std::vector<std::thread> formatters;
  try {
    for (uint64_t t = 0; t < threads; ++t)
      formatters.emplace_back([&] { FormatChunks(q, count, format); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those that started do the work.
  }
  if (formatters.empty()) return WriteSectionInline(file, count, format);

  bool ok = true;
  for (uint64_t chunk = 0; chunk < count && ok; ++chunk) {
    Slot& slot = q.slots[static_cast<std::size_t>(chunk % q.slot_count)];
    {
      std::unique_lock<std::mutex> hold(q.lock);
      q.chunk_ready.wait(hold, [&] { return slot.chunk == chunk || q.out_of_memory; });
      if (slot.chunk != chunk) {
        ReportFileError(file, ENOMEM);
        file->failed = true;
        ok = false;
      }
    }
    if (ok) ok = WriteAll(file, slot.buffer.bytes.data(), slot.buffer.used);
    {
      std::lock_guard<std::mutex> hold(q.lock);
      q.written = chunk + 1;
      if (!ok) q.stop = true;
    }
    if (ok) {
      slot.freed.notify_all();  // the formatter of chunk + slot_count, if it is waiting
    } else {
      for (Slot& s : q.slots) s.freed.notify_all();
    }
  }
  for (std::thread& t : formatters) t.join();
  return ok ? 0 : 1;
}

// Lines per chunk: enough chunks for every thread even on small grids, and chunks of about
// a megabyte of text at most, so the buffers stay small. On big grids that size wrote
// fastest: half as big costs more hand-overs between the threads, twice as big makes the
// kernel's copy into the file slower.
uint64_t ChunkLength(uint64_t lines, uint64_t most) {
  uint64_t length = lines / 64;
  if (length < 64) length = 64;
  if (length > most) length = most;
  return length;
}

uint64_t ChunkCount(uint64_t lines, uint64_t length) { return (lines + length - 1) / length; }

// Lines first to last - 1 of a section, numbered from 0.
struct LineRange {
  uint32_t first;
  uint32_t last;
};

LineRange ChunkLines(uint64_t chunk, uint64_t length, uint64_t lines) {
  const uint64_t first = chunk * length;
  const uint64_t last = first + length < lines ? first + length : lines;
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

// ---- 3D Studio ASCII scene -------------------------------------------------------------

constexpr uint64_t MostVerticesPerChunk = 16384;
constexpr uint64_t MostCellsPerChunk = 8192;

// "Vertex 4294967295:  X: " + X + "     Y: " + Y + "     Z: " + Z + line end.
constexpr std::size_t MaxCoordinateLength = 24;
constexpr std::size_t MaxVertexLine = 7 + 10 + 6 + MaxCoordinateLength + 8 +
                                      MaxCoordinateLength + 8 + MaxFixedLength + 2;
// "Face 4294967295:    A:4294967295 B:4294967295 C:4294967295 AB:1 BC:1 CA:1" + line end.
constexpr std::size_t MaxFaceLine = 5 + 10 + 6 + 10 + 3 + 10 + 3 + 10 + 15 + 2;

// Text of one grid coordinate, c × size ÷ N: the exact 32-bit product divided in double.
struct CoordinateText {
  char text[MaxCoordinateLength];
  uint8_t length;
};

CoordinateText FormatCoordinate(uint32_t c, int16_t size, uint32_t N) {
  const uint32_t product = c * static_cast<uint32_t>(size);
  CoordinateText t;
  char wide[MaxFixedLength];
  char* end = FormatFixed6(wide, static_cast<double>(product) / static_cast<double>(N));
  t.length = static_cast<uint8_t>(end - wide);
  std::memcpy(t.text, wide, t.length);
  return t;
}

char* PutCoordinate(char* out, const CoordinateText& t) {
  std::memcpy(out, t.text, MaxCoordinateLength);  // fixed-size copy; the length decides
  return out + t.length;
}

double VertexZ(float h, const LandscapeRun& run) {
  return static_cast<double>(h) * static_cast<double>(run.params.ZSize) /
         static_cast<double>(run.levels.HeightRange);
}

void FormatVertexChunk(const LandscapeRun& run, const std::vector<CoordinateText>& xs,
                       LineRange lines, TextBuffer& buffer) {
  const uint32_t N = run.N;
  const uint32_t first = lines.first;
  const uint32_t last = lines.last;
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
      if (y < N) yText = FormatCoordinate(y, run.params.YSize, N);
    }
  }
}

int WriteSceneVertices(MeshFile* file, const LandscapeRun& run) {
  file->pending += "Vertex list:\r\n";
  std::vector<CoordinateText> xs(run.N);
  for (uint32_t x = 0; x < run.N; ++x) xs[x] = FormatCoordinate(x, run.params.XSize, run.N);
  const uint64_t length = ChunkLength(run.VertexCount, MostVerticesPerChunk);
  return WriteSection(file, ChunkCount(run.VertexCount, length),
                      [&](uint64_t chunk, TextBuffer& buffer) {
                        FormatVertexChunk(run, xs, ChunkLines(chunk, length, run.VertexCount),
                                          buffer);
                      });
}

enum FaceMaterial { WhiteMatte, BlueGlass, BeigeMatte, GreenMatte };

constexpr std::string_view MaterialLines[] = {
    "Material:\"WHITE MATTE\"\r\n",
    "Material:\"BLUE GLASS\"\r\n",
    "Material:\"BEIGE MATTE\"\r\n",
    "Material:\"GREEN MATTE\"\r\n",
};

// Twice the height of corner h above or below the mean m, in Z units, over the grid step
// size ÷ N: steep ground above 4.5.
bool IsSteepCorner(float h, float m, double zPerHeight, double N, int16_t size) {
  const double rise = std::fabs(static_cast<double>(h) - static_cast<double>(m));
  return rise * zPerHeight * 2.0 * N / static_cast<double>(size) > 4.5;
}

FaceMaterial ChooseFaceMaterial(float hA, float hB, float hC, const LandscapeRun& run) {
  const HeightLevels& levels = run.levels;
  const float mean = static_cast<float>(
      (static_cast<double>(hA) + static_cast<double>(hB) + static_cast<double>(hC)) / 3.0);
  if (mean >= levels.SnowHeight) return WhiteMatte;
  if (hA == levels.SeaHeight && hB == levels.SeaHeight && hC == levels.SeaHeight) return BlueGlass;
  const double zPerHeight =
      static_cast<double>(run.params.ZSize) / static_cast<double>(levels.HeightRange);
  const double N = static_cast<double>(run.N);
  if (IsSteepCorner(hA, mean, zPerHeight, N, run.params.YSize) ||
      IsSteepCorner(hB, mean, zPerHeight, N, run.params.YSize) ||
      IsSteepCorner(hC, mean, zPerHeight, N, run.params.XSize))
    return BeigeMatte;
  return GreenMatte;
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

int WriteSceneFaces(MeshFile* file, const LandscapeRun& run) {
  file->pending += "Face list:\r\n";
  const uint64_t cells = uint64_t{run.N - 1} * (run.N - 1);
  const uint64_t length = ChunkLength(cells, MostCellsPerChunk);
  return WriteSection(file, ChunkCount(cells, length), [&](uint64_t chunk, TextBuffer& buffer) {
    FormatFaceChunk(run, ChunkLines(chunk, length, cells), buffer);
  });
}

// ---- Height-map include file -----------------------------------------------------------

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

int WriteIncludeData(MeshFile* file, const LandscapeRun& run) {
  if (run.N < 8 || run.N % 8 != 0) {
    std::fprintf(stderr, "landgen: %s: the include file needs a multiple of 8 points per side\n",
                 file->name.c_str());
    return 1;
  }
  file->pending += "\tVH_DATA\t";
  static const ByteTexts texts;
  const uint64_t lines = uint64_t{8} * run.N;
  const uint64_t length = ChunkLength(lines, MostDataLinesPerChunk);
  return WriteSection(file, ChunkCount(lines, length), [&](uint64_t chunk, TextBuffer& buffer) {
    FormatDataChunk(run, texts, ChunkLines(chunk, length, lines), buffer);
  });
}

}  // namespace

unsigned ReadWriterThreadCount() {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  if (cores > MaxWriterThreads) cores = MaxWriterThreads;
  const char* text = std::getenv("LANDGEN_THREADS");
  if (text == nullptr || *text == '\0') return cores;
  unsigned long value = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9' && value <= MaxWriterThreads; ++c) value = value * 10 + (*c - '0');
  if (*c != '\0' || value < 1 || value > MaxWriterThreads) {
    std::fprintf(stderr, "landgen: LANDGEN_THREADS must be a whole number from 1 to %u; ignoring it\n",
                 MaxWriterThreads);
    return cores;
  }
  return static_cast<unsigned>(value);
}

MeshFile* OpenMeshFile(const LandscapeRun& run) {
  const RunParameters& params = run.params;
  if (params.Filename.empty()) {
    std::fprintf(stderr, "landgen: no output file name for file type %d\n", params.FileType);
    return nullptr;
  }
  if (params.Filename.size() > MaxFilenameLength) {
    std::fprintf(stderr, "landgen: file name longer than %zu characters\n", MaxFilenameLength);
    return nullptr;
  }
  const unsigned threads = ReadWriterThreadCount();
  const int fd = ::open(params.Filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "landgen: %s: %s\n", params.Filename.c_str(), std::strerror(errno));
    return nullptr;
  }
  MeshFile* file = new MeshFile;
  file->fd = fd;
  file->name = params.Filename;
  file->threads = threads;
  if (params.FileType == 0) {
    char counts[64];
    char* p = Put(counts, "Tri-mesh, Vertices: ");
    p = FormatUnsigned(p, run.VertexCount);
    p = Put(p, "     Faces: ");
    p = FormatUnsigned(p, run.FaceCount);
    file->pending = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
                    "Named object: \"Fractal Mtn\"\r\n";
    file->pending.append(counts, p);
    file->pending += LineEnd;
  } else if (params.FileType == 1) {
    file->pending = ";;\r\n;; Varnholt Landscape Mesh File\r\n;;\r\n.fardata\tVH_MESH\r\n";
  }
  return file;
}

int WriteVertices(MeshFile* file, const LandscapeRun& run) {
  if (run.params.FileType == 0) return WriteSceneVertices(file, run);
  if (run.params.FileType == 1) return WriteIncludeData(file, run);
  return 0;
}

int WriteFaces(MeshFile* file, const LandscapeRun& run) {
  if (run.params.FileType == 0) return WriteSceneFaces(file, run);
  return 0;
}

int CloseMeshFile(MeshFile* file) {
  int status = 0;
  if (!WritePending(file)) status = 1;
  if (::close(file->fd) != 0 && !file->failed) {
    ReportFileError(file, errno);
    status = 1;
  }
  delete file;
  return status;
}

char* WriteFaceMaterial(char* out, uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run) {
  const FaceMaterial m = ChooseFaceMaterial(run.Height[A], run.Height[B], run.Height[C], run);
  return Put(out, MaterialLines[m]);
}
