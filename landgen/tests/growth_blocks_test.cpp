// The growth in blocks against the serial recursion: the same matrix bits, the same random
// source afterwards, the same counts, for a table of parameter sets and block depths; the
// fall-back to the recursion where a computed height of exactly 987.0 is met again; the
// jump of the random source and the draw counts by shape; and the passes over the matrix
// on several threads against one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "growth_blocks.h"
#include "growth_cases.h"
#include "synthesis.h"

namespace {

TEST(RandomSource, JumpIsTheSameAsSteppingOneByOne) {
  for (uint32_t start : {0u, 1u, 4242u, 65535u, 0xDEADBEEFu}) {
    uint32_t stepped = start;
    for (uint64_t steps = 0; steps <= 2000; ++steps) {
      ASSERT_EQ(JumpRandomState(start, steps), stepped) << start << " after " << steps;
      stepped = StepRandomState(stepped);
    }
  }
  // Long jumps: the generator's period is 2^32, and jumps add up.
  EXPECT_EQ(JumpRandomState(77, uint64_t{1} << 32), 77u);
  EXPECT_EQ(JumpRandomState(JumpRandomState(9, 123456789), 987654321), JumpRandomState(9, 1111111110));
}

TEST(GrowthInBlocks, DrawsAndRectanglesCountedFromTheShapeAlone) {
  // The whole grid, against the known counts and against the recursion itself.
  const struct {
    int16_t iterations;
    uint64_t calls, draws;
  } known[] = {{1, 1, 1}, {2, 9, 19}, {3, 57, 103}, {4, 281, 463}, {8, 86361, 130303}};
  for (const auto& k : known) {
    const int32_t span = (1 << k.iterations) - 1;
    const RectangleWork work = CountRectangleWork(span, span, 0);
    EXPECT_EQ(work.draws, k.draws) << k.iterations;
    EXPECT_EQ(work.calls, k.calls) << k.iterations;
  }
  for (int16_t splits = 1; splits <= 11; ++splits) {
    GrowSerially({"", splits, 2.5f, 3});
    const int32_t span = (1 << splits) - 1;
    EXPECT_EQ(CountRectangleWork(span, span, 0).draws, RandomDrawCount() - 4) << splits;
    EXPECT_EQ(CountRectangleWork(span, span, 0).calls, DisplaceCallCount()) << splits;
  }
  // Edges computed before: a rectangle three wide and high takes two draws fewer for its top
  // and left edges (their midpoints and nothing else on them).
  EXPECT_EQ(CountRectangleWork(3, 3, 0).draws - CountRectangleWork(3, 3, ComputedTop | ComputedLeft).draws,
            2u * 2);
}

struct BlockCase {
  GrowthCase growth;
  int block_depth;
  unsigned threads;
  GrowthPath path;
  int rounds = 4;  // growths in blocks before the recursion
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.growth.name; }

std::vector<BlockCase> BlockCases() {
  std::vector<BlockCase> cases;
  const GrowthPath blocks = GrowthPath::Blocks;
  // Every number of splits, the deepest and the shallowest block depth and one between.
  static const char* const names[] = {"", "Splits1", "Splits2", "Splits3", "Splits4", "Splits5", "Splits6",
                                      "Splits7", "Splits8", "Splits9", "Splits10", "Splits11", "Splits12"};
  for (int16_t splits = 1; splits <= 12; ++splits) {
    const char* name = names[splits];
    const int deepest = splits, middle = (splits + 1) / 2;
    if (splits <= 9) cases.push_back({{name, splits, 2.0f, static_cast<uint16_t>(100 + splits)}, deepest, 4, blocks});
    cases.push_back({{name, splits, 3.0f, static_cast<uint16_t>(200 + splits)}, middle, 15, blocks});
    if (splits <= 6) cases.push_back({{name, splits, 1.7f, static_cast<uint16_t>(300 + splits)}, 1, 3, blocks});
  }
  const std::vector<BlockCase> named = {
      {{"OddVariance", 9, 2.7f, 4242}, 5, 6, blocks},
      {{"SmallVariance", 10, 0.3f, 17}, 4, 15, blocks},
      {{"NoRelief", 9, 0.0000000001f, 17}, 5, 15, blocks},
      {{"BeyondFloatRange", 9, 1e30f, 17}, 5, 15, blocks},  // infinities and not-a-numbers
      {{"IncludeFilePresets", 8, 2.0f, 1287}, 4, 8, blocks},
      {{"IncludeFileV3", 8, 3.0f, 9}, 3, 15, blocks},
      {{"OneThread", 10, 2.0f, 99}, 4, 1, blocks},
      {{"MoreThreadsThanRows", 7, 2.0f, 5}, 3, 64, blocks},
      // Corners at 987.0 met again at k = 0 with L 0.0: left alone, no draw, so the blocks hold.
      {{"CornerRuleSeed513", 10, 2.0f, 513}, 4, 15, blocks},
      {{"CornerRuleV3Seed6482", 8, 3.0f, 6482}, 4, 15, blocks},
      // A computed 987.0 at k > 0 met again takes another draw: grown again with that
      // block's draws known, or, when only one growth in blocks is allowed, by the recursion.
      {{"MarkerSeed29356", 10, 2.0f, 29356}, 4, 15, GrowthPath::BlocksAfterMarker},
      {{"MarkerSeed44836", 10, 2.0f, 44836}, 4, 15, GrowthPath::BlocksAfterMarker},
      {{"MarkerSeed29356Once", 10, 2.0f, 29356}, 4, 15, GrowthPath::RecursionAfterMarker, 1},
      {{"MarkerSeed44836Once", 10, 2.0f, 44836}, 4, 15, GrowthPath::RecursionAfterMarker, 1},
      {{"MarkerV3Seed55", 8, 3.0f, 55}, 4, 15, GrowthPath::BlocksAfterMarker},
      {{"MarkerV3Seed55DeepBlocks", 8, 3.0f, 55}, 8, 15, GrowthPath::BlocksAfterMarker},
      // A corner at 987.0 met again at k = 0 with L 0.5 (computed again, with its draw).
      {{"MarkerAtHalfShareSeed5755", 10, 2.0f, 5755}, 4, 15, GrowthPath::BlocksAfterMarker},
  };
  cases.insert(cases.end(), named.begin(), named.end());
  return cases;
}

class GrowthInBlocksCase : public ::testing::TestWithParam<BlockCase> {};

TEST_P(GrowthInBlocksCase, GivesTheRecursionsBitsAndRandomSource) {
  const BlockCase& c = GetParam();
  const std::vector<float> serial = GrowSerially(c.growth);
  const uint64_t serial_draws = RandomDrawCount(), serial_calls = DisplaceCallCount();
  const int serial_next = DrawRandom();

  double max_variance = 0;
  std::vector<float> grown = SeededMatrix(c.growth, max_variance);
  DisplaceInBlocks(static_cast<float>(max_variance), grown.data(), 1u << c.growth.iterations,
                   c.growth.variable, c.threads, c.block_depth, c.rounds);
  EXPECT_EQ(LastGrowthPath(), c.path);
  EXPECT_EQ(HeightChecksum(grown), HeightChecksum(serial));
  EXPECT_EQ(std::memcmp(grown.data(), serial.data(), grown.size() * sizeof(float)), 0);
  EXPECT_EQ(RandomDrawCount(), serial_draws);
  EXPECT_EQ(DisplaceCallCount(), serial_calls);
  EXPECT_EQ(DrawRandom(), serial_next);
}

INSTANTIATE_TEST_SUITE_P(Table, GrowthInBlocksCase, ::testing::ValuesIn(BlockCases()),
                         [](const auto& info) {
                           return std::string(info.param.growth.name) + "Depth" +
                                  std::to_string(info.param.block_depth) + "Threads" +
                                  std::to_string(info.param.threads);
                         });

// Displace itself takes the blocks for a large grid with threads, the recursion otherwise.
TEST(GrowthInBlocks, DisplaceChoosesByGridAndThreads) {
  const struct {
    GrowthCase growth;
    unsigned threads;
    GrowthPath path;
  } cases[] = {
      {{"LargeGrid", 10, 2.0f, 8}, 15, GrowthPath::Blocks},
      {{"OneThread", 10, 2.0f, 8}, 1, GrowthPath::Recursion},
      {{"SmallGrid", 8, 2.0f, 8}, 15, GrowthPath::Recursion},
  };
  const std::vector<float> serial = GrowSerially(cases[0].growth);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.growth.name);
    double max_variance = 0;
    std::vector<float> grown = SeededMatrix(c.growth, max_variance);
    const uint32_t N = 1u << c.growth.iterations;
    Displace(0, 0, N - 1, N - 1, static_cast<float>(max_variance), grown.data(), N, c.growth.variable, c.threads);
    EXPECT_EQ(LastGrowthPath(), c.path);
    if (c.growth.iterations == 10) {
      EXPECT_EQ(HeightChecksum(grown), HeightChecksum(serial));
    }
  }
}

// ---------------------------------------------------------------------------------------

// Matrices of more than one piece of the passes (a million elements), with what makes a
// pass's result depend on order: +0 and -0 as equal lowest values, not-a-number heights at the
// starts of pieces, infinities.
TEST(MatrixPasses, SeveralThreadsGiveWhatOneGives) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::size_t count = (std::size_t{3} << 20) + 12345;
  const std::size_t piece = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, float>> set;  // elements set over a gentle slope
  };
  const Case cases[] = {
      {"Slope", {}},
      {"ZerosOfBothSigns", {{5, 0.0f}, {piece + 1, -0.0f}, {2 * piece, -0.0f}, {7, 9e9f}, {piece * 3, 9e9f}}},
      {"NegativeZeroFirst", {{0, -0.0f}, {piece, 0.0f}, {piece + 3, -5.0f}, {piece * 2 + 9, -5.0f}}},
      {"NotANumberAtPieceStarts", {{piece, nan}, {2 * piece, nan}, {3 * piece, nan}}},
      {"NotANumberFirst", {{0, nan}, {10, -7.0f}}},
      {"Infinities", {{piece - 1, inf}, {piece * 2 + 1, -inf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> one(count);
    for (std::size_t i = 0; i < count; ++i) one[i] = static_cast<float>(std::sin(i * 1e-5) * 100.0);
    for (const auto& [at, value] : c.set) one[at] = value;
    std::vector<float> many = one;
    HeightLevels by_one, by_many;
    MeasureHeights(one.data(), static_cast<uint32_t>(count), by_one, 1);
    MeasureHeights(many.data(), static_cast<uint32_t>(count), by_many, 7);
    EXPECT_EQ(std::memcmp(&by_one, &by_many, sizeof by_one), 0)
        << by_one.MinHeight << " " << by_many.MinHeight << " " << by_one.MaxHeight << " " << by_many.MaxHeight;
    const ElementsResult result_one = AddElements(one.data(), static_cast<uint32_t>(count), 0.4f, 0.9f, by_one, 1);
    EXPECT_EQ(AddElements(many.data(), static_cast<uint32_t>(count), 0.4f, 0.9f, by_many, 7), result_one);
    EXPECT_EQ(std::memcmp(&by_one, &by_many, sizeof by_one), 0);
    EXPECT_EQ(std::memcmp(one.data(), many.data(), count * sizeof(float)), 0);
  }
  float* matrix = CreateMatrix(static_cast<uint32_t>(count), 7);
  ASSERT_NE(matrix, nullptr);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(matrix[i], UnsetHeight) << i;
  FreeMatrix(matrix);
}

}  // namespace
