#include <gtest/gtest.h>

#include "gfx/transitions.h"
#include "rt/state.h"
#include "tests/support/flow_support.h"

namespace {

uint8_t oldPixel(int x, int y) { return static_cast<uint8_t>(1 + (x * 3 + y * 7) % 97); }
uint8_t newPixel(int x, int y) { return static_cast<uint8_t>(100 + (x + y * 11) % 131); }

// The screen after the step with value y, from the picture the curtain is
// meant to give: rows above the band old, the band showing the old rows just
// below it upside down (old row 2y + 19 - r at row r, never above old row
// 10), the start of the band still showing frameBuffer rows from the fill,
// and everything from row y + 10 down new.
RefPage expectedAfterStep(int y) {
  RefPage page = blankPage();
  for (int r = 0; r < 200; ++r)
    for (int x = 0; x < 320; ++x) {
      uint8_t v;
      if (r < y - 10) {
        v = oldPixel(x, r);
      } else if (r <= y + 9) {
        int o = 2 * y + 19 - r;
        v = o > 199 ? newPixel(x, r + 219 - 2 * y) : oldPixel(x, std::max(o, 10));
      } else {
        v = newPixel(x, r);
      }
      page[r * 320 + x] = v;
    }
  return page;
}

class CurtainTest : public FlowUnitTest {
 protected:
  void SetUp() override {
    FlowUnitTest::SetUp();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        m.screen()[y * 320 + x] = oldPixel(x, y);
        state.frameBuffer[y * 320 + x] = newPixel(x, y);
      }
  }
};

TEST_F(CurtainTest, RollsUpInTwoHundredTwentyFramesToTheNewPicture) {
  // Step k (from 1) has the value y = 210 - k and ends with frame k.
  for (int y : {209, 200, 190, 189, 150, 100, 30, 20, 19, 5, 0, -1, -10})
    m.snapshotFrames.push_back(static_cast<uint64_t>(210 - y));
  uint64_t start = m.frame();
  curtainTransition();
  EXPECT_EQ(m.frame() - start, 220u);
  for (int y : {209, 200, 190, 189, 150, 100, 30, 20, 19, 5, 0, -1, -10}) {
    SCOPED_TRACE("step y = " + std::to_string(y));
    auto it = m.snapshots.find(static_cast<uint64_t>(210 - y));
    ASSERT_NE(it, m.snapshots.end());
    EXPECT_EQ(firstDifference(it->second, expectedAfterStep(y)), "");
  }
  Bytes fb(state.frameBuffer.get(), state.frameBuffer.get() + 64000);
  EXPECT_EQ(Bytes(m.screen(), m.screen() + 64000), fb);
}

TEST_F(CurtainTest, FrameBufferIsOnlyRead) {
  Bytes before(state.frameBuffer.get(), state.frameBuffer.get() + 64000);
  curtainTransition();
  EXPECT_EQ(Bytes(state.frameBuffer.get(), state.frameBuffer.get() + 64000), before);
}

TEST_F(CurtainTest, ZeroFrameBufferLeavesABlackScreen) {
  std::fill(state.frameBuffer.get(), state.frameBuffer.get() + 64000, 0);
  curtainTransition();
  EXPECT_EQ(firstDifference(Bytes(m.screen(), m.screen() + 64000), blankPage()), "");
}

}  // namespace
