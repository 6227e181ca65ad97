// The mesh of the page's 3D view: a square height grid cut into chunks of at most
// SceneChunkCells x SceneChunkCells cells, each chunk at several levels of detail (every
// point, every 2nd, 4th, ... point), so the view draws near ground finely and far ground
// coarsely. Built in the page's worker; the page only picks a level per chunk and draws.
//
// World frame: x east, y up, z south, in the landscape's own units; the grid's centre at
// x = z = 0, the grid's row 0 (north) at the smallest z. Each chunk's vertices are given
// relative to its centre (a small number stays exact in a float at every size).
//
// Each level of a chunk holds its grid of vertices and a skirt: a wall under each border, from
// its points down to below the chunk's lowest point inside the landscape (so two chunks
// drawn at different levels leave no gap between them), down to the base on the outline (so
// the landscape stands on a block, its sides in SceneSideColour). Vertices of a level lie on grid points: every step-th one
// from the chunk's west and north borders, and always the chunk's last row and column.
//
// The result depends only on the grid (no threads, no maths function that rounds
// differently anywhere; normals use sqrt only).
#pragma once

#include <cstdint>
#include <vector>

// Grid cells along a chunk's side, at most. With the skirt, a chunk's finest level has
// (128 + 1)^2 + 8 (128 + 1) = 17,673 vertices, so its indices fit in 16 bits.
constexpr uint32_t SceneChunkCells = 128;

// The grid a mesh is made of. height and colour are n * n long, point (column, row) at
// row * n + column, row 0 north.
struct SceneGrid {
  uint32_t n = 0;                    // points a side, 2 or more
  const float* height = nullptr;     // in world units
  const uint8_t* colour = nullptr;   // RGB, 3 bytes a point
  float step_x = 1, step_z = 1;      // world units between neighbouring columns, rows
  float base = 0;                    // world y of the block's base, below every height
};

// The colour of the block's sides.
constexpr uint8_t SceneSideColour[3] = {104, 88, 70};

// One chunk at one level of detail: its vertices (a run in the mesh's arrays) and the
// triangles over them (an index set, shared by every part of the same columns and rows).
struct ScenePart {
  uint32_t step = 1;          // grid points between neighbouring vertices
  uint32_t first_vertex = 0;  // in SceneMesh's vertex arrays
  uint32_t vertex_count = 0;
  uint32_t index_set = 0;     // in SceneMesh::index_sets
  float radius = 0;           // of a sphere round the chunk's centre holding every vertex
};

struct SceneChunk {
  float centre[3] = {};       // world position its vertices are relative to
  float low[3] = {}, high[3] = {};  // its box, in world units (skirt included)
  uint32_t first_part = 0;    // its levels, finest first, in SceneMesh::parts
  uint32_t part_count = 0;
};

// Triangles of a part of columns x rows grid vertices, as 16-bit vertex numbers from the
// part's first vertex; a run in SceneMesh::indices. After the grid come the skirts of the
// north, south, west and east borders, each its top vertices then its bottom ones.
struct SceneIndexSet {
  uint32_t columns = 0, rows = 0;
  uint32_t first = 0, count = 0;
};

struct SceneMesh {
  uint32_t chunks_x = 0, chunks_z = 0;  // chunks along x (east) and z (south)
  std::vector<SceneChunk> chunks;       // row by row from the north-west
  std::vector<ScenePart> parts;
  std::vector<SceneIndexSet> index_sets;
  std::vector<float> positions;         // 3 a vertex, relative to its chunk's centre
  std::vector<int8_t> normals;          // 4 a vertex (x, y, z scaled to 127, then 0)
  std::vector<uint8_t> colours;         // 4 a vertex (RGB, then 255)
  std::vector<uint16_t> indices;
};

// Builds the mesh of grid into mesh (whatever it held is replaced). Fails (false, mesh
// left empty) when the grid has fewer than 2 points a side or lacks its heights or colours.
bool BuildSceneMesh(const SceneGrid& grid, SceneMesh& mesh);

// The same a chunk at a time, for a caller that takes each chunk away before the next (the
// worker: the whole mesh of a large grid need never be held). StartSceneMesh empties mesh
// and sets its chunk counts, failing as BuildSceneMesh does; AppendSceneChunk then adds
// chunk k (row by row from the north-west, k below chunks_x * chunks_z) with its parts and
// any index set mesh does not hold yet (an emptied mesh gets them again).
bool StartSceneMesh(const SceneGrid& grid, SceneMesh& mesh);
void AppendSceneChunk(const SceneGrid& grid, uint32_t k, SceneMesh& mesh);
