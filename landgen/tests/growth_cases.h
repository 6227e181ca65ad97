// Helpers of the growth tests: a landscape grown from a seed, and a checksum of its bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "synthesis.h"

// FNV-1a over the bytes of the heights' float bits: equal sums mean equal matrices.
inline uint64_t HeightChecksum(const std::vector<float>& heights) {
  uint64_t sum = 14695981039346656037ull;
  for (float h : heights) {
    uint32_t bits;
    std::memcpy(&bits, &h, sizeof bits);
    for (int k = 0; k < 4; ++k) {
      sum ^= (bits >> (8 * k)) & 0xFFu;
      sum *= 1099511628211ull;
    }
  }
  return sum;
}

// The run's parameters that decide a grown matrix.
struct GrowthCase {
  const char* name;
  int16_t iterations;
  float variable;
  uint16_t seed;
};

// A new matrix with its corners seeded as the run seeds them; MaxVariance set.
inline std::vector<float> SeededMatrix(const GrowthCase& c, double& max_variance) {
  const uint32_t N = 1u << c.iterations;
  std::vector<float> heights(static_cast<std::size_t>(N) * N, UnsetHeight);
  max_variance = std::pow(static_cast<double>(c.variable), static_cast<int>(c.iterations));
  SeedCorners(heights.data(), N, max_variance, c.seed);
  return heights;
}

// The matrix that the serial recursion grows over the whole grid.
inline std::vector<float> GrowSerially(const GrowthCase& c) {
  double max_variance = 0;
  std::vector<float> heights = SeededMatrix(c, max_variance);
  const uint32_t N = 1u << c.iterations;
  Displace(0, 0, static_cast<int32_t>(N - 1), static_cast<int32_t>(N - 1), static_cast<float>(max_variance),
           heights.data(), N, c.variable, 1);
  return heights;
}
