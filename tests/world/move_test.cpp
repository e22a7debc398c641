/*
 * Drives movePlayer through a table of start cells and scan codes on a 64 x 64 map and checks
 * where the player ends up. The loop refills the map with 60 before each row, then plants one
 * value in the cell the key leads to, so every other cell stays passable. A value of 31 lets the
 * player in, while 30 keeps him where he was.
 */
#include <gtest/gtest.h>

#include "rt/state.h"
#include "tests/support/world_support.h"
#include "world/maploop.h"

namespace {

class MoveTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    for (auto& c : state.tileMap) c = 60;
  }
};

struct MoveCase {
  int x, y, scan;
  int targetX, targetY, targetValue;  // the cell the key leads to, and its value
  int endX, endY, direction;
};

TEST_F(MoveTest, ArrowKeysMoveWrapAndStopAtLowCells) {
  const MoveCase cases[] = {
      {10, 10, 77, 11, 10, 31, 11, 10, 1},  {10, 10, 77, 11, 10, 30, 10, 10, 0},
      {63, 10, 77, 0, 10, 60, 0, 10, 1},    {0, 10, 75, 63, 10, 60, 63, 10, 2},
      {5, 0, 72, 5, 63, 60, 5, 63, 3},      {5, 63, 80, 5, 0, 60, 5, 0, 4},
      {5, 5, 75, 4, 5, 11, 5, 5, 0},        {5, 5, 72, 5, 4, -3, 5, 5, 0},
      {5, 5, 80, 5, 6, 1000, 5, 6, 4},      {5, 5, 1, 5, 5, 60, 5, 5, 0},
      {5, 5, 77 + 128, 6, 5, 60, 5, 5, 0},  {5, 5, 0, 6, 5, 60, 5, 5, 0},
      // Positions handed back out of range are taken modulo 64.
      {70, 5, 77, 7, 5, 60, 7, 5, 1},       {-5, 5, 75, 58, 5, 60, 58, 5, 2},
      {70, 5, 77, 7, 5, 20, 70, 5, 0},
  };
  for (const auto& c : cases) {
    for (auto& v : state.tileMap) v = 60;
    // The map lies row by row: cell (11, 10) is index 651.
    state.tileMap[64 * c.targetY + c.targetX] = static_cast<int16_t>(c.targetValue);
    state.playerX = static_cast<int16_t>(c.x);
    state.playerY = static_cast<int16_t>(c.y);
    state.scanCode = static_cast<int16_t>(c.scan);
    state.moveDirection = 0;
    // The last check wants this 3 back, so a move that changed it fails.
    state.facing = 3;
    movePlayer();
    EXPECT_EQ(state.playerX, c.endX) << "from " << c.x << "," << c.y << " code " << c.scan;
    EXPECT_EQ(state.playerY, c.endY) << "from " << c.x << "," << c.y << " code " << c.scan;
    EXPECT_EQ(state.moveDirection, c.direction) << "code " << c.scan;
    EXPECT_EQ(state.facing, 3);
  }
}

}  // namespace
