/*
 * Pins RandomInRange to a fixed generator: a known pick sequence from the reset state, one state
 * step per call whatever the bounds, results inside the range with both ends reached, and no lost
 * steps under concurrent calls. The fixture resets the state before and after each test.
 */
#include "platform/net/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

class RandomInRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRandomStateForTesting(); }
  void TearDown() override { SetRandomStateForTesting(); }
};

TEST_F(RandomInRangeTest, DrawsTheUnseededSequence) {
  const int expected[] = {9, 10, 10, 2, 8, 6, 6, 11};
  for (const int pick : expected) EXPECT_EQ(RandomInRange(1, 11), pick);
}

TEST_F(RandomInRangeTest, MapsTheFirstDrawOntoEachRange) {
  // The first draw from state 1 is 41 (bits 16..30 of 2745024).
  struct {
    int low, high, expected;
  } cases[] = {
      {1, 11, 9},
      {0, 32767, 41},
      {0, 40, 0},
      {-3, 3, -3 + 41 % 7},
      {5, 5, 5},
      {11, 1, 9},  // bounds the other way round: the same range
      {INT_MIN, INT_MAX, INT_MIN + 41},
      {INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX - 1, INT_MAX, INT_MAX - 1 + 41 % 2},
  };
  // Each case restarts so it sees the draw 41, and the expected values follow low + 41 mod the
  // range's size: 1..11 holds 11 values, 41 mod 11 is 8, giving 9.
  for (const auto& c : cases) {
    SetRandomStateForTesting();
    EXPECT_EQ(RandomInRange(c.low, c.high), c.expected) << c.low << ".." << c.high;
    EXPECT_EQ(RandomStateForTesting(), 2745024u) << "one draw for " << c.low << ".." << c.high;
  }
}

TEST_F(RandomInRangeTest, StaysInsideTheRangeAndReachesBothEnds) {
  bool seen[11] = {};
  for (int i = 0; i < 2000; ++i) {
    const int pick = RandomInRange(1, 11);
    ASSERT_GE(pick, 1);
    ASSERT_LE(pick, 11);
    seen[pick - 1] = true;
  }
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(seen[i]) << i + 1;
}

TEST_F(RandomInRangeTest, DrawsOncePerCallFromAnyThread) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kDraws; ++i) RandomInRange(1, 11);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::uint32_t afterThreads = RandomStateForTesting();

  SetRandomStateForTesting();
  // The same 40000 draws made one after another must reach the same state, which holds only if
  // each threaded call stepped it exactly once.
  for (int i = 0; i < kThreads * kDraws; ++i) RandomInRange(0, 0);
  EXPECT_EQ(afterThreads, RandomStateForTesting());
}

}  // namespace
}  // namespace quorvane
