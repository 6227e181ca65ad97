// The landscape that landexport reads and writes: one triangle mesh in the scene's own frame
// (X and Y across the ground, Z up), its materials per face, and what is known about its
// shape (whether the vertices form a square grid the way landgen lays them out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Memory for the big arrays, not cleared. Blocks of 8 MiB and more are aligned to 2 MiB and
// marked for huge pages, so filling a gigabyte of them costs a few hundred page faults, not
// a few hundred thousand. Throws std::bad_alloc.
void* AllocateArray(size_t bytes);
void FreeArray(void* p) noexcept;

// A block of plain values that is not cleared when made (the reader fills every element,
// on all cores, so the first touch of each page happens there too).
template <typename T>
struct Block {
  T* data = nullptr;
  size_t size = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr, other.size = 0; }
  Block& operator=(Block&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
  }
  ~Block() { FreeArray(data); }
  void Resize(size_t n) {
    FreeArray(data);
    data = nullptr;
    size = 0;
    data = static_cast<T*>(AllocateArray(n * sizeof(T)));
    size = n;
  }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + size; }
  const T* begin() const { return data; }
  const T* end() const { return data + size; }
};

// A vector whose new elements are left uninitialised, in the same memory as Block, for the
// big arrays that are filled on all cores right after they are made.
template <typename T>
struct UninitialisedAllocator {
  using value_type = T;
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateArray(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { FreeArray(p); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const UninitialisedAllocator<U>&) const { return true; }
};
template <typename T>
using FillVector = std::vector<T, UninitialisedAllocator<T>>;

// Material number of a face that names none.
constexpr uint8_t NoMaterial = 255;
// Material names a scene may hold, at most (one number per face, 255 kept for none).
constexpr size_t MaxMaterials = 255;

// The four materials landgen writes, in this order at the start of every material table.
enum SceneMaterial : uint8_t { SnowMaterial, WaterMaterial, RockMaterial, GrassMaterial };
extern const char* const SceneMaterialNames[4];  // "WHITE MATTE", "BLUE GLASS", ...

struct Colour {
  uint8_t red, green, blue;
};

// The colour a material is shown in: snow, water, rock and grass for landgen's four, grey
// for any other name.
Colour MaterialColour(uint8_t material);

// The colour of the ground by its height when no material says: water at the lowest height,
// then green land, beige rock and white tops. t is (z - zmin) / (zmax - zmin), 0 to 1.
Colour HeightColour(double t, bool lowest);

struct Landscape {
  std::string object_name = "Fractal Mtn";  // the scene's named object
  bool from_include = false;                // read from a height-map include file
  uint32_t vertex_count = 0;
  uint32_t face_count = 0;
  Block<float> positions;        // X, Y, Z of each vertex, in the scene's frame
  // A, B, C of each face (counter-clockwise seen from above); left empty when every face
  // is the one landgen writes there on the N x N grid (faces_follow_grid is then true):
  // FaceCorners gives them either way.
  Block<uint32_t> faces;
  Block<uint8_t> face_material;  // index into materials, or NoMaterial
  std::vector<std::string> materials;  // the four of landgen first, then others as met
  bool has_materials = false;    // at least one face names a material
  // Square grid: the vertices are N x N, vertex y*N + x at column x and row y, every column
  // at one X and every row at one Y, both rising. grid_size is N, or 0 when they are not.
  uint32_t grid_size = 0;
  // The faces are two triangles per grid cell in landgen's order and turn.
  bool faces_follow_grid = false;
  float zmin = 0, zmax = 0;      // lowest and highest Z
};

// The corners of face f of landgen's n x n grid: two faces per cell, row by row, each
// turning counter-clockwise seen from above, the cell's diagonal from (x + 1, y) to (x, y + 1).
inline void GridFaceCorners(uint32_t n, size_t f, uint32_t abc[3]) {
  const uint32_t cell = static_cast<uint32_t>(f >> 1);
  const uint32_t y = cell / (n - 1), x = cell - y * (n - 1);
  const uint32_t k = y * n + x;
  if ((f & 1) == 0) {
    abc[0] = k, abc[1] = k + 1, abc[2] = k + n;
  } else {
    abc[0] = k + 1, abc[1] = k + n + 1, abc[2] = k + n;
  }
}

// The corners of face f, stored or the grid's.
inline void FaceCorners(const Landscape& land, size_t f, uint32_t abc[3]) {
  if (land.faces.size == 0)
    GridFaceCorners(land.grid_size, f, abc);
  else
    for (int i = 0; i < 3; ++i) abc[i] = land.faces[f * 3 + i];
}
