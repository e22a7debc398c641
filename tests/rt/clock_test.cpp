/*
 * Checks the run-time clock, random numbers and rounding. Inputs go in through the test machine's
 * clock and the shared state's seed, and exact results are expected. Random draws depend on their
 * order, since the seed carries over.
 */
#include <cmath>
#include <limits>

#include "rt/clock.h"
#include "tests/rt/rt_machine.h"

namespace {

// A draw is the 24-bit seed over 2^24. Seeds below 2^24 fit a float exactly, so the casts below
// lose nothing.
constexpr double unit = 1.0 / 16777216;

TEST_F(RtTest, ClockSecondsFromTheTimeOfDay) {
  struct Case {
    uint32_t hundredths;
    float seconds;
  };
  // Hundredths wrap at 8640000, a full day. Floats near 86400 lie 1/128 apart, so 86399.99 becomes
  // 86399.9921875.
  for (const auto& c : std::vector<Case>{{0, 0.0f},
                                         {4320000, 43200.0f},
                                         {8639999, 86399.9921875f},
                                         {1, 0.01f},
                                         {123456, 1234.56f},
                                         {8640000, 0.0f}}) {
    m.clock = c.hundredths;
    EXPECT_EQ(clockSeconds(), c.seconds) << c.hundredths;
  }
  m.clock = 5000000;
  float a = clockSeconds();
  EXPECT_EQ(clockSeconds(), a);
}

TEST_F(RtTest, RandomSequenceWithoutSeed) {
  EXPECT_EQ(state.randomSeed, 327680u);
  EXPECT_EQ(randomUnit(), static_cast<float>(11837123 * unit));
  EXPECT_EQ(randomUnit(), static_cast<float>(8949370 * unit));
  EXPECT_EQ(randomUnit(), static_cast<float>(9722709 * unit));
  EXPECT_EQ(state.randomSeed, 9722709u);
}

TEST_F(RtTest, SeedRandomTakesTheHighWordsOfTheDouble) {
  state.randomSeed = 0;
  // 43200 is 0x40E5180000000000: 0x40E5 ^ 0x1800 = 0x58E5, shifted up 8 bits gives 5825792. The
  // old seed's low byte stays.
  seedRandom(43200.0f);
  EXPECT_EQ(state.randomSeed, 5825792u);
  EXPECT_EQ(randomUnit(), static_cast<float>(9236419 * unit));
  state.randomSeed = 0x1234AB;
  seedRandom(0);
  EXPECT_EQ(state.randomSeed, 0xABu);
  // -1.5 is 0xBFF8000000000000: 0x0000 ^ 0xBFF8 into bits 8..23.
  state.randomSeed = 0x000011;
  seedRandom(-1.5);
  EXPECT_EQ(state.randomSeed, 0xBFF811u);
}

TEST_F(RtTest, ToIntegerRoundsHalvesToEven) {
  struct Case {
    double x;
    int expected;
  };
  // 0.49999999999999994 catches rounding by adding 0.5, which would give 1.
  for (const auto& c : std::vector<Case>{{2.5, 2},          {3.5, 4},         {-2.5, -2},
                                         {0.25 * 10, 2},    {0.75 * 10, 8},   {0.5 * 3, 2},
                                         {4.4999, 4},       {4.5001, 5},      {-0.5, 0},
                                         {-1.5, -2},        {0.49999999999999994, 0},
                                         {32767.4, 32767},  {-32768.5, -32768}, {-32768, -32768},
                                         {1e-300, 0}})
    EXPECT_EQ(toInteger(c.x), c.expected) << c.x;
}

TEST_F(RtTest, ToIntegerOutsideSixteenBitsIsOverflow) {
  // The range is tested after rounding: -32768.5 still fits, 32767.5 becomes 32768.
  for (double x : {32767.5, 32768.0, -32768.51, -32769.0, 1e10,
                   std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    expectFatal([x] { toInteger(x); }, "Overflow");
}

}  // namespace
