#include "resample.h"

#include <algorithm>
#include <cmath>

namespace {

// The input points one output point reads along an axis: first .. first + weights.size()
// - 1, with their weights (summing to 1 up to rounding), none of them 0.
struct Taps {
  uint32_t first = 0;
  std::vector<double> weights;
};

void RunAll(const RangeRunner& run, size_t count, const std::function<void(size_t, size_t)>& work) {
  if (run)
    run(count, work);
  else if (count > 0)
    work(0, count);
}

// Adds weight w for input index k (0 to n - 1), growing the run of taps.
void AddTap(Taps& taps, int64_t k, uint32_t n, double w) {
  if (w == 0) return;
  const uint32_t i = static_cast<uint32_t>(std::clamp<int64_t>(k, 0, int64_t{n} - 1));
  if (taps.weights.empty()) taps.first = i;
  if (i < taps.first) {
    taps.weights.insert(taps.weights.begin(), taps.first - i, 0.0);
    taps.first = i;
  }
  if (i - taps.first >= taps.weights.size()) taps.weights.resize(i - taps.first + 1, 0.0);
  taps.weights[i - taps.first] += w;
}

// Drops taps whose weights cancelled to 0 at the ends.
void TrimTaps(Taps& taps) {
  while (taps.weights.size() > 1 && taps.weights.back() == 0) taps.weights.pop_back();
  size_t lead = 0;
  while (lead + 1 < taps.weights.size() && taps.weights[lead] == 0) ++lead;
  taps.weights.erase(taps.weights.begin(), taps.weights.begin() + static_cast<std::ptrdiff_t>(lead));
  taps.first += static_cast<uint32_t>(lead);
}

// Adds weight w for input index k, which may be one past either end: the grid is then
// continued in a straight line (the point beyond 0 is 2 h(0) - h(1)), so that a slope runs
// on to the border instead of flattening there.
void AddContinuedTap(Taps& taps, int64_t k, uint32_t n, double w) {
  if (k < 0) {
    AddTap(taps, 0, n, 2 * w);
    AddTap(taps, 1, n, -w);
  } else if (k >= int64_t{n}) {
    AddTap(taps, int64_t{n} - 1, n, 2 * w);
    AddTap(taps, int64_t{n} - 2, n, -w);
  } else {
    AddTap(taps, k, n, w);
  }
}

// Catmull-Rom through the four points around u = k + t.
Taps CatmullRomTaps(uint64_t k, double t, uint32_t n) {
  Taps taps;
  const double t2 = t * t, t3 = t2 * t;
  const int64_t c = static_cast<int64_t>(k);
  AddContinuedTap(taps, c - 1, n, (-t3 + 2 * t2 - t) / 2);
  AddContinuedTap(taps, c, n, (3 * t3 - 5 * t2 + 2) / 2);
  AddContinuedTap(taps, c + 1, n, (-3 * t3 + 4 * t2 + t) / 2);
  AddContinuedTap(taps, c + 2, n, (t3 - t2) / 2);
  TrimTaps(taps);
  return taps;
}

// The average over [u - half, u + half] of the input, each point standing for [k - 1/2,
// k + 1/2]; half 0 reads the point at u, which is then a whole number.
Taps AreaTaps(double u, double half, uint32_t n) {
  Taps taps;
  if (half == 0) {
    AddTap(taps, static_cast<int64_t>(u), n, 1.0);
    return taps;
  }
  const double lo = u - half, hi = u + half;
  const int64_t kmin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(lo + 0.5)));
  const int64_t kmax = std::min<int64_t>(int64_t{n} - 1, static_cast<int64_t>(std::ceil(hi - 0.5)));
  double sum = 0;
  for (int64_t k = kmin; k <= kmax; ++k) {
    const double w = std::min(double(k) + 0.5, hi) - std::max(double(k) - 0.5, lo);
    if (w > 0) {
      AddTap(taps, k, n, w);
      sum += w;
    }
  }
  for (double& w : taps.weights) w /= sum;
  TrimTaps(taps);
  return taps;
}

// The taps of every output point along one axis.
std::vector<Taps> MakeTaps(uint32_t n, uint32_t m) {
  std::vector<Taps> all(m);
  const uint64_t span = n - 1, steps = m - 1;
  const double width = double(span) / double(steps);
  for (uint32_t i = 0; i < m; ++i) {
    const uint64_t at = uint64_t{i} * span;
    const uint64_t k = at / steps, rest = at % steps;
    if (m == n) {
      AddTap(all[i], i, n, 1.0);
    } else if (m > n) {
      all[i] = CatmullRomTaps(k, double(rest) / double(steps), n);
    } else {
      const double u = double(at) / double(steps);
      const double half = std::min({width / 2, u, double(span) - u});
      all[i] = AreaTaps(u, half, n);
    }
  }
  return all;
}

// The weighted sum of the values the taps read (stride apart), or their one value when
// they are all equal.
inline float Filter(const float* v, size_t stride, const Taps& taps) {
  const float first = v[0];
  bool same = true;
  double sum = 0;
  for (size_t j = 0; j < taps.weights.size(); ++j) {
    const float x = v[j * stride];
    same = same && x == first;
    sum += taps.weights[j] * double(x);
  }
  return same ? first : static_cast<float>(sum);
}

}  // namespace

namespace {

// The cols x rows values resampled to to_cols x to_rows, each clamped to the input's range.
std::vector<float> ResampleValues(const float* values, uint32_t cols, uint32_t rows, uint32_t to_cols,
                                  uint32_t to_rows, const RangeRunner& run) {
  float lowest = values[0], highest = values[0];
  for (size_t k = 1; k < size_t{cols} * rows; ++k) {
    lowest = std::min(lowest, values[k]);
    highest = std::max(highest, values[k]);
  }
  const std::vector<Taps> across_taps = MakeTaps(cols, to_cols), down_taps = MakeTaps(rows, to_rows);
  // Along the rows: rows rows of to_cols.
  std::vector<float> across(size_t{rows} * to_cols);
  RunAll(run, rows, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x < to_cols; ++x)
        across[y * to_cols + x] = Filter(values + y * cols + across_taps[x].first, 1, across_taps[x]);
  });
  // Along the columns: to_rows rows of to_cols.
  std::vector<float> out(size_t{to_cols} * to_rows);
  RunAll(run, to_rows, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x < to_cols; ++x)
        out[y * to_cols + x] = std::clamp(
            Filter(across.data() + size_t{down_taps[y].first} * to_cols + x, to_cols, down_taps[y]), lowest, highest);
  });
  return out;
}

// count places spread evenly from the first of from to its last, as floats.
std::vector<float> SpreadPlaces(const std::vector<float>& from, uint32_t count) {
  const double first = from.front(), last = from.back();
  std::vector<float> places(count);
  for (uint32_t k = 0; k < count; ++k)
    places[k] = static_cast<float>(first + (last - first) * double(k) / double(count - 1));
  return places;
}

// Each face's material of the m x m grid: that of land's face under its centre.
void ResampleFaceMaterials(const Landscape& land, uint32_t m, Landscape& out, const RangeRunner& run) {
  const uint32_t n = land.grid_size;
  out.face_material.Resize(out.face_count);
  const double scale = double(n - 1) / double(m - 1);
  RunAll(run, m - 1, [&](size_t begin, size_t end) {
    for (size_t cy = begin; cy < end; ++cy)
      for (uint32_t cx = 0; cx + 1 < m; ++cx)
        for (uint32_t t = 0; t < 2; ++t) {
          uint8_t material = NoMaterial;
          if (out.has_materials) {
            // The centre of the new face, in the input's grid.
            const double u = (double(cx) + (t ? 2.0 : 1.0) / 3) * scale;
            const double v = (double(cy) + (t ? 2.0 : 1.0) / 3) * scale;
            const uint32_t ix = std::min(static_cast<uint32_t>(u), n - 2);
            const uint32_t iy = std::min(static_cast<uint32_t>(v), n - 2);
            const uint32_t upper = (u - ix) + (v - iy) >= 1 ? 1 : 0;
            material = land.face_material[(size_t{iy} * (n - 1) + ix) * 2 + upper];
          }
          out.face_material[(cy * (m - 1) + cx) * 2 + t] = material;
        }
  });
}

}  // namespace

std::vector<float> ResampleHeights(const float* heights, uint32_t n, uint32_t m, const RangeRunner& run) {
  if (n < 2 || m < 2) return {};
  return ResampleValues(heights, n, n, m, m, run);
}

HeightGrid ResampleGrid(const HeightGrid& grid, uint32_t cols, uint32_t rows, const RangeRunner& run) {
  HeightGrid out;
  out.cols = cols, out.rows = rows;
  out.heights = ResampleValues(grid.heights.data(), grid.cols, grid.rows, cols, rows, run);
  out.north_first = grid.north_first;
  out.column_x = SpreadPlaces(grid.column_x, cols);
  out.row_y = SpreadPlaces(grid.row_y, rows);
  FindGridSpacing(out);
  out.has_sea = grid.has_sea, out.sea_height = grid.sea_height;
  FindGridRange(out);
  return out;
}

void ResampleLandscape(const Landscape& land, uint32_t m, Landscape& out, const RangeRunner& run) {
  HeightGrid grid = ResampleGrid(MakeHeightGrid(land), m, m, run);
  out.object_name = land.object_name;
  out.from_include = land.from_include;
  out.vertex_count = m * m;
  out.face_count = 2 * (m - 1) * (m - 1);
  out.grid_size = m;
  out.faces_follow_grid = true;
  out.faces = {};
  out.materials = land.materials;
  out.has_materials = land.has_materials && land.faces_follow_grid;
  // The new mesh is the new grid's points.
  out.positions.Resize(size_t{m} * m * 3);
  float* q = out.positions.begin();
  RunAll(run, m, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x < m; ++x) {
        const size_t k = y * m + x;
        q[k * 3] = grid.column_x[x], q[k * 3 + 1] = grid.row_y[y], q[k * 3 + 2] = grid.heights[k];
      }
  });
  out.zmin = grid.lowest, out.zmax = grid.highest;
  ResampleFaceMaterials(land, m, out, run);
}
