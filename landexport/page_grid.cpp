#include "page_grid.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "float_chars.h"
#include "materials.h"
#include "scene_shape.h"

namespace {

constexpr char Signature[] = "landgen grid ";

// The whole file, or false.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

struct Reading {
  const char* at;
  const char* end;
};

// The next line's number as a float; false at the end or for a line that is no number.
bool TakeNumber(Reading& r, float& value) {
  const char* eol = static_cast<const char*>(std::memchr(r.at, '\n', size_t(r.end - r.at)));
  if (eol == nullptr) return false;
  auto [next, error] = ReadFloatChars(r.at, eol, value);
  if (error != std::errc() || next != eol) return false;
  r.at = eol + 1;
  return true;
}

bool TakeWhole(Reading& r, char stop, uint32_t most, uint32_t& value) {
  uint64_t v = 0;
  const char* p = r.at;
  for (; p < r.end && *p >= '0' && *p <= '9' && v <= most; ++p) v = v * 10 + uint64_t(*p - '0');
  if (p == r.at || p == r.end || *p != stop || v > most) return false;
  value = uint32_t(v);
  r.at = p + 1;
  return true;
}

}  // namespace

bool IsPageGrid(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char start[sizeof Signature - 1];
  const bool is = std::fread(start, 1, sizeof start, f) == sizeof start && std::memcmp(start, Signature, sizeof start) == 0;
  std::fclose(f);
  return is;
}

bool ReadPageGrid(const std::string& path, Landscape& land, std::string& message) {
  land = Landscape{};
  std::vector<char> bytes;
  try {
    if (!ReadWholeFile(path, bytes)) {
      message = path + ": cannot be read";
      return false;
    }
    Reading r{bytes.data() + sizeof Signature - 1, bytes.data() + bytes.size()};
    uint32_t n = 0, materials = 0;
    if (!TakeWhole(r, ' ', 32768, n) || n < 2 || !TakeWhole(r, '\n', 1, materials)) {
      message = path + ": not the page's grid: its first line is broken";
      return false;
    }
    const size_t points = size_t{n} * n;
    const size_t faces = 2 * size_t{n - 1} * (n - 1);
    std::vector<float> xs(n), ys(n);
    for (float& x : xs)
      if (!TakeNumber(r, x)) return message = path + ": an X is missing or broken", false;
    for (float& y : ys)
      if (!TakeNumber(r, y)) return message = path + ": a Y is missing or broken", false;
    land.object_name = "Fractal Mtn";
    land.vertex_count = uint32_t(points);
    land.face_count = uint32_t(faces);
    land.positions.Resize(points * 3);
    float* p = land.positions.begin();
    for (size_t k = 0; k < points; ++k) {
      p[k * 3] = xs[k % n];
      p[k * 3 + 1] = ys[k / n];
      if (!TakeNumber(r, p[k * 3 + 2])) return message = path + ": vertex " + std::to_string(k) + ": its Z is missing or broken", false;
    }
    land.face_material.Resize(faces);
    if (materials == 1) {
      if (size_t(r.end - r.at) != faces) return message = path + ": the faces' materials are not one a face", false;
      for (size_t f = 0; f < faces; ++f) {
        const char m = r.at[f];
        if (m < '0' || m > '3') return message = path + ": face " + std::to_string(f) + ": no material of landgen's", false;
        land.face_material[f] = uint8_t(m - '0');
      }
    } else {
      if (r.at != r.end) return message = path + ": text after the last Z", false;
      std::memset(land.face_material.begin(), NoMaterial, faces);
    }
    land.materials.assign(SceneMaterialNames, SceneMaterialNames + 4);
    FindGridShape(land);
  } catch (const std::bad_alloc&) {
    message = path + ": not enough memory";
    return false;
  }
  return true;
}
