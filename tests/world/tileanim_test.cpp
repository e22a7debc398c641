#include <gtest/gtest.h>

#include "rt/state.h"
#include "tests/support/world_support.h"
#include "world/tileanim.h"

namespace {

class TileAnimationTest : public WorldTest {
 protected:
  // Starts a cycle at the clock reading of hundredths h.
  void startAt(uint32_t h) {
    m.clock = h;
    state.animClockStart = static_cast<float>(h / 100.0);
  }
};

struct AnimCase {
  uint32_t elapsed;  // hundredths since the restart
  int frame;         // after the call, from frame 7 (which no rule gives)
  bool restarted;
};

TEST_F(TileAnimationTest, FramesByElapsedTimeWithStrictComparisons) {
  const AnimCase cases[] = {
      {0, 7, false},   {50, 7, false}, {51, 0, false},  {100, 0, false}, {101, 1, false},
      {150, 1, false}, {151, 0, false}, {200, 0, false}, {201, 2, true},   {900, 2, true},
  };
  for (uint32_t start : {4320000u, 123457u}) {
    for (const auto& c : cases) {
      startAt(start);
      state.animFrame = 7;
      m.clock = start + c.elapsed;
      tickTileAnimation();
      EXPECT_EQ(state.prevAnimFrame, 7);
      EXPECT_EQ(state.animFrame, c.frame) << "start " << start << " elapsed " << c.elapsed;
      float expectedStart = static_cast<float>((c.restarted ? m.clock : start) / 100.0);
      EXPECT_EQ(state.animClockStart, expectedStart) << "elapsed " << c.elapsed;
    }
  }
}

TEST_F(TileAnimationTest, SecondCallInTheSameTickKeepsTheFrame) {
  startAt(4320000);
  state.animFrame = 2;
  m.clock += 120;
  tickTileAnimation();
  tickTileAnimation();
  EXPECT_EQ(state.animFrame, 1);
  EXPECT_EQ(state.prevAnimFrame, 1);
}

TEST_F(TileAnimationTest, CycleGoesOnAcrossMidnight) {
  startAt(8639950);  // half a second before midnight
  state.animFrame = 2;
  m.clock = 20;  // 0.7 s later
  tickTileAnimation();
  EXPECT_EQ(state.animFrame, 0);
  m.clock = 60;  // 1.1 s
  tickTileAnimation();
  EXPECT_EQ(state.animFrame, 1);
  m.clock = 160;  // 2.1 s: a restart at the new reading
  tickTileAnimation();
  EXPECT_EQ(state.animFrame, 2);
  EXPECT_EQ(state.animClockStart, 1.6f);
  m.clock = 220;
  tickTileAnimation();
  EXPECT_EQ(state.animFrame, 0);
}

}  // namespace
