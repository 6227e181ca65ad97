// The landscape that landexport reads and writes: one triangle mesh in the scene's own frame
// (X and Y across the ground, Z up), its materials per face, and what is known about its
// shape (whether the vertices form a square grid the way landgen lays them out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A block of plain values that is not cleared when made (the reader fills every element,
// on all cores, so the first touch of each page happens there too).
template <typename T>
struct Block {
  std::unique_ptr<T[]> data;
  size_t size = 0;
  void Resize(size_t n) {
    data = std::make_unique_for_overwrite<T[]>(n);
    size = n;
  }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T* begin() { return data.get(); }
  T* end() { return data.get() + size; }
  const T* begin() const { return data.get(); }
  const T* end() const { return data.get() + size; }
};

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
  Block<uint32_t> faces;         // A, B, C of each face (counter-clockwise seen from above)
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
