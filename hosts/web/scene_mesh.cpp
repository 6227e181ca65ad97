#include "scene_mesh.h"

#include <algorithm>
#include <cmath>

namespace {

// The grid points a level of a chunk uses along one side: first, first + step, ... and
// always last.
std::vector<uint32_t> LevelPoints(uint32_t first, uint32_t last, uint32_t step) {
  std::vector<uint32_t> points;
  for (uint32_t p = first; p < last; p += step) points.push_back(p);
  points.push_back(last);
  return points;
}

// The triangles of a part of columns x rows vertices with its skirt: two a grid cell,
// wound counter-clockwise seen from above, then each skirt segment wound both ways (it is
// seen from either side through a gap).
void AppendIndexSet(uint32_t columns, uint32_t rows, std::vector<uint16_t>& out) {
  auto at = [columns](uint32_t c, uint32_t r) { return uint16_t(r * columns + c); };
  for (uint32_t r = 0; r + 1 < rows; ++r)
    for (uint32_t c = 0; c + 1 < columns; ++c) {
      const uint16_t nw = at(c, r), ne = at(c + 1, r), sw = at(c, r + 1), se = at(c + 1, r + 1);
      out.insert(out.end(), {nw, sw, ne, ne, sw, se});
    }
  // The skirt's vertices follow the grid, border by border: the north and the south one
  // (each west to east), the west and the east one (each north to south), each as its top
  // vertices (the border's points again, with a colour and a normal of their own) and then
  // its bottom ones.
  uint32_t skirt = columns * rows;
  for (uint32_t count : {columns, columns, rows, rows}) {
    for (uint32_t i = 0; i + 1 < count; ++i) {
      const uint16_t a = uint16_t(skirt + i), b = uint16_t(a + 1);
      const uint16_t a_low = uint16_t(a + count), b_low = uint16_t(b + count);
      out.insert(out.end(), {a, a_low, b, b, a_low, b_low, a, b, a_low, b, b_low, a_low});
    }
    skirt += 2 * count;
  }
}

// The unit normal of the ground at grid point (c, r) seen over neighbours step points away
// (clamped to the grid), scaled to 127.
void PutNormal(const SceneGrid& g, uint32_t c, uint32_t r, uint32_t step, int8_t* out) {
  const uint32_t w = c >= step ? c - step : 0, e = std::min(c + step, g.n - 1);
  const uint32_t n = r >= step ? r - step : 0, s = std::min(r + step, g.n - 1);
  const double sx = (double(g.height[size_t{r} * g.n + e]) - g.height[size_t{r} * g.n + w]) /
                    (double(e - w) * g.step_x);
  const double sz = (double(g.height[size_t{s} * g.n + c]) - g.height[size_t{n} * g.n + c]) /
                    (double(s - n) * g.step_z);
  const double length = std::sqrt(sx * sx + sz * sz + 1);
  out[0] = int8_t(std::lround(-sx / length * 127));
  out[1] = int8_t(std::lround(1 / length * 127));
  out[2] = int8_t(std::lround(-sz / length * 127));
  out[3] = 0;
}

struct Vertex {
  double x, y, z;
  const int8_t* normal;
  const uint8_t* colour;
};

// One chunk at one level: its vertices appended to mesh, the part returned (index set 0).
ScenePart AppendPart(const SceneGrid& g, const std::vector<uint32_t>& columns,
                     const std::vector<uint32_t>& rows, uint32_t step, SceneChunk& chunk,
                     SceneMesh& mesh) {
  ScenePart part;
  part.step = step;
  part.first_vertex = uint32_t(mesh.positions.size() / 3);
  const double half_x = 0.5 * (g.n - 1), half_z = 0.5 * (g.n - 1);
  auto world_x = [&](uint32_t c) { return (c - half_x) * g.step_x; };
  auto world_z = [&](uint32_t r) { return (r - half_z) * g.step_z; };
  double radius2 = 0;
  auto put = [&](const Vertex& v) {
    const double x = v.x - chunk.centre[0], y = v.y - chunk.centre[1], z = v.z - chunk.centre[2];
    mesh.positions.insert(mesh.positions.end(), {float(x), float(y), float(z)});
    mesh.normals.insert(mesh.normals.end(), v.normal, v.normal + 4);
    mesh.colours.insert(mesh.colours.end(), {v.colour[0], v.colour[1], v.colour[2], 255});
    radius2 = std::max(radius2, x * x + y * y + z * z);
  };

  // The grid, then the skirt below each border: inside the landscape down to the chunk's
  // lowest point less a little, on the landscape's outline down to the base, facing out.
  std::vector<int8_t> normals(size_t{columns.size()} * rows.size() * 4);
  for (size_t j = 0; j < rows.size(); ++j)
    for (size_t i = 0; i < columns.size(); ++i) {
      int8_t* normal = &normals[(j * columns.size() + i) * 4];
      PutNormal(g, columns[i], rows[j], step, normal);
      const size_t point = size_t{rows[j]} * g.n + columns[i];
      put({world_x(columns[i]), g.height[point], world_z(rows[j]), normal, g.colour + point * 3});
    }
  const double inner_low = chunk.low[1] - 0.02 * (chunk.high[1] - chunk.low[1]) - 1e-3 * (g.step_x + g.step_z);
  static constexpr int8_t North[4] = {0, 0, -127, 0}, South[4] = {0, 0, 127, 0};
  static constexpr int8_t West[4] = {-127, 0, 0, 0}, East[4] = {127, 0, 0, 0};
  // A border's skirt: its top vertices, then its bottom ones. On the outline both take the
  // side's colour and the outward normal, so the side is one colour from top to bottom.
  auto skirt = [&](bool along_row, size_t fixed, bool outline, const int8_t* outward) {
    const size_t count = along_row ? columns.size() : rows.size();
    for (int bottom = 0; bottom < 2; ++bottom)
      for (size_t k = 0; k < count; ++k) {
        const size_t i = along_row ? k : fixed, j = along_row ? fixed : k;
        const size_t point = size_t{rows[j]} * g.n + columns[i];
        const int8_t* normal = outline ? outward : &normals[(j * columns.size() + i) * 4];
        const uint8_t* colour = outline ? SceneSideColour : g.colour + point * 3;
        const double y = !bottom ? double(g.height[point]) : outline ? double(g.base) : inner_low;
        put({world_x(columns[i]), y, world_z(rows[j]), normal, colour});
      }
  };
  const size_t last_column = columns.size() - 1, last_row = rows.size() - 1;
  skirt(true, 0, rows[0] == 0, North);
  skirt(true, last_row, rows[last_row] == g.n - 1, South);
  skirt(false, 0, columns[0] == 0, West);
  skirt(false, last_column, columns[last_column] == g.n - 1, East);

  part.vertex_count = uint32_t(mesh.positions.size() / 3) - part.first_vertex;
  part.radius = float(std::sqrt(radius2) * (1 + 1e-6));
  return part;
}

}  // namespace

namespace {

// Levels from every point to the one that keeps only a chunk's corners.
std::vector<uint32_t> LevelSteps(uint32_t cells) {
  std::vector<uint32_t> steps{1};
  while (steps.back() < std::min(cells, SceneChunkCells)) steps.push_back(steps.back() * 2);
  return steps;
}

}  // namespace

bool StartSceneMesh(const SceneGrid& g, SceneMesh& mesh) {
  mesh = SceneMesh{};
  if (g.n < 2 || g.height == nullptr || g.colour == nullptr) return false;
  mesh.chunks_x = mesh.chunks_z = (g.n - 1 + SceneChunkCells - 1) / SceneChunkCells;
  return true;
}

void AppendSceneChunk(const SceneGrid& g, uint32_t chunk_number, SceneMesh& mesh) {
  const uint32_t cells = g.n - 1;
  const uint32_t cx = chunk_number % mesh.chunks_x, cz = chunk_number / mesh.chunks_x;
  const uint32_t c0 = cx * SceneChunkCells, c1 = std::min(c0 + SceneChunkCells, cells);
  const uint32_t r0 = cz * SceneChunkCells, r1 = std::min(r0 + SceneChunkCells, cells);
  SceneChunk chunk;
  float lowest = g.height[size_t{r0} * g.n + c0], highest = lowest;
  for (uint32_t r = r0; r <= r1; ++r)
    for (uint32_t c = c0; c <= c1; ++c) {
      lowest = std::min(lowest, g.height[size_t{r} * g.n + c]);
      highest = std::max(highest, g.height[size_t{r} * g.n + c]);
    }
  const bool outline = c0 == 0 || r0 == 0 || c1 == cells || r1 == cells;
  const double half = 0.5 * cells;
  chunk.low[0] = float((c0 - half) * g.step_x);
  chunk.high[0] = float((c1 - half) * g.step_x);
  chunk.low[2] = float((r0 - half) * g.step_z);
  chunk.high[2] = float((r1 - half) * g.step_z);
  chunk.low[1] = lowest;
  chunk.high[1] = highest;
  for (int k = 0; k < 3; ++k) chunk.centre[k] = float(0.5 * (double(chunk.low[k]) + chunk.high[k]));
  chunk.first_part = uint32_t(mesh.parts.size());
  const std::vector<uint32_t> steps = LevelSteps(cells);
  for (uint32_t step : steps) {
    const std::vector<uint32_t> columns = LevelPoints(c0, c1, step), rows = LevelPoints(r0, r1, step);
    ScenePart part = AppendPart(g, columns, rows, step, chunk, mesh);
    part.index_set = uint32_t(mesh.index_sets.size());
    for (uint32_t k = 0; k < mesh.index_sets.size(); ++k)
      if (mesh.index_sets[k].columns == columns.size() && mesh.index_sets[k].rows == rows.size()) part.index_set = k;
    if (part.index_set == mesh.index_sets.size()) {
      SceneIndexSet set;
      set.columns = uint32_t(columns.size());
      set.rows = uint32_t(rows.size());
      set.first = uint32_t(mesh.indices.size());
      AppendIndexSet(set.columns, set.rows, mesh.indices);
      set.count = uint32_t(mesh.indices.size()) - set.first;
      mesh.index_sets.push_back(set);
    }
    mesh.parts.push_back(part);
  }
  chunk.part_count = uint32_t(steps.size());
  // The box holds the skirt too.
  const double inner_low = lowest - 0.02 * (double(highest) - lowest) - 1e-3 * (g.step_x + g.step_z);
  chunk.low[1] = float(outline ? std::min(double(g.base), inner_low) : inner_low);
  mesh.chunks.push_back(chunk);
}

bool BuildSceneMesh(const SceneGrid& g, SceneMesh& mesh) {
  if (!StartSceneMesh(g, mesh)) return false;
  // Room for every vertex at once (the arrays are large: about 5.6 million vertices at 2048
  // points a side).
  const uint32_t cells = g.n - 1;
  size_t vertices = 0;
  for (uint32_t step : LevelSteps(cells)) {
    size_t along = 0;  // vertices a level has along one side of the grid, over all chunks
    for (uint32_t c = 0; c < mesh.chunks_x; ++c) {
      const uint32_t c0 = c * SceneChunkCells, c1 = std::min(c0 + SceneChunkCells, cells);
      along += (c1 - c0 + step - 1) / step + 1;
    }
    vertices += along * along + 8 * along * mesh.chunks_x;
  }
  mesh.positions.reserve(vertices * 3);
  mesh.normals.reserve(vertices * 4);
  mesh.colours.reserve(vertices * 4);
  for (uint32_t k = 0; k < mesh.chunks_x * mesh.chunks_z; ++k) AppendSceneChunk(g, k, mesh);
  return true;
}
