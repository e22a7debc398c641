#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "rt/state.h"
#include "tests/support/world_support.h"
#include "world/mapfiles.h"
#include "world/mapview.h"
#include "tests/support/mapview_reference.h"

namespace {

class MapViewTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    fillTestSheet(state.tileSheet.data());
    // Every kind of cell value, negative and above 63 included.
    for (int k = 0; k < 4096; ++k) state.tileMap[k] = static_cast<int16_t>((k * 7919) % 90 - 10);
    buildMinimap();
    state.facing = 1;
  }
  // What lay in frameBuffer before stays where all drawn tiles are clear.
  static std::vector<uint8_t> earlierPage() {
    std::vector<uint8_t> p(64000);
    for (int k = 0; k < 64000; ++k) p[k] = static_cast<uint8_t>(k * 13 + 7);
    return p;
  }
  void expectSameAsReference() {
    std::vector<uint8_t> fast = earlierPage(), literal = earlierPage();
    composeMapView(fast.data());
    composeMapViewReference(literal.data());
    for (int k = 0; k < 64000; ++k)
      ASSERT_EQ(fast[k], literal[k]) << "pixel (" << k % 320 << ", " << k / 320 << ") at player "
                                     << state.playerX << "," << state.playerY << " scroll "
                                     << state.scrollX << "," << state.scrollY;
  }
};

struct ViewCase {
  int x, y, scrollX, scrollY, facing, frame;
};

TEST_F(MapViewTest, MatchesTheLiteralDrawingEverywhere) {
  const ViewCase cases[] = {
      {10, 10, 0, 0, 1, 0}, {0, 0, 16, 0, 1, 1},   {63, 63, -16, 0, 2, 2}, {0, 63, 0, -16, 3, 0},
      {63, 0, 0, 16, 4, 1}, {31, 5, 12, 0, 1, 2},  {5, 31, 0, -4, 3, 0},   {62, 1, -8, 0, 2, 1},
      // Positions handed back out of range, and an odd frame and facing.
      {70, -5, 4, 0, 1, 0}, {-9, 99, 0, 8, 4, 2},  {20, 20, 0, 0, 0, 5},   {20, 20, 0, 0, 9, -1},
  };
  for (const auto& c : cases) {
    state.playerX = static_cast<int16_t>(c.x);
    state.playerY = static_cast<int16_t>(c.y);
    state.scrollX = static_cast<int16_t>(c.scrollX);
    state.scrollY = static_cast<int16_t>(c.scrollY);
    state.facing = static_cast<int16_t>(c.facing);
    state.animFrame = static_cast<int16_t>(c.frame);
    expectSameAsReference();
  }
}

// Cells cut by the screen's edges, with and without clear pixels: the base
// frames made opaque, so that cells of base tiles and of opaque map tiles
// are plain copies, the others blends.
TEST_F(MapViewTest, CellsCutByTheEdgesMatchTheLiteralDrawing) {
  for (int n = 0; n < 3; ++n)
    for (int k = 0; k < 256; ++k)
      if (state.tileSheet[264 * n + 4 + k] == 0) state.tileSheet[264 * n + 4 + k] = 200;
  state.playerX = 40;
  state.playerY = 20;
  for (int offset : {-12, -4, 4, 12}) {
    state.scrollX = static_cast<int16_t>(offset);
    state.scrollY = 0;
    expectSameAsReference();
    state.scrollX = 0;
    state.scrollY = static_cast<int16_t>(offset);
    expectSameAsReference();
  }
}

TEST_F(MapViewTest, DamagedTileHeadersDrawOnlyWithinTheirSlots) {
  setTileHeader(state.tileSheet.data(), 40, 24, 10);    // wider than a cell
  setTileHeader(state.tileSheet.data(), 41, 100, 100);  // more than the slot holds
  setTileHeader(state.tileSheet.data(), 63, 8191, 65535);
  setTileHeader(state.tileSheet.data(), 7, 0, 16);
  setTileHeader(state.tileSheet.data(), 1, 17, 15);  // a base frame drawn sprite by sprite
  const int16_t values[] = {40, 41, 63, 20, 5};
  for (int k = 0; k < 4096; ++k) state.tileMap[k] = values[k % 5];
  state.playerX = 3;
  state.playerY = 60;
  for (int frame = 0; frame <= 2; ++frame) {
    state.animFrame = static_cast<int16_t>(frame);
    state.scrollX = static_cast<int16_t>(frame * 4 - 4);
    expectSameAsReference();
  }
}

TEST_F(MapViewTest, ChangedSheetIsDrawnAnew) {
  state.playerX = 8;
  state.playerY = 9;
  expectSameAsReference();
  fillTile(state.tileSheet.data(), 0, 77);
  expectSameAsReference();
  std::vector<uint8_t> page(64000);
  composeMapView(page.data());
  EXPECT_EQ(page[0], 77);  // a cell of the top-left corner shows the new base
}

// The five views of a scrolling step, each over the one before: frameBuffer
// and the screen as the literal drawing leaves its page, in every direction,
// across the wrap, with clear pixels, a damaged figure and an odd frame.
TEST_F(MapViewTest, StepViewsMatchTheLiteralDrawing) {
  struct StepCase {
    int x, y, dx, dy, facing, frame;
  };
  const StepCase cases[] = {
      {10, 10, 1, 0, 1, 0}, {0, 63, -1, 0, 2, 1}, {63, 0, 0, -1, 3, 2},
      {40, 20, 0, 1, 4, 0}, {1, 62, 1, 0, 1, 5},  {-3, 70, 0, 1, 4, 1},
  };
  std::vector<uint8_t> literal = earlierPage();
  std::memcpy(state.frameBuffer.get(), literal.data(), literal.size());
  for (int damaged = 0; damaged < 2; ++damaged) {
    if (damaged) setTileHeader(state.tileSheet.data(), 4, 24, 10);  // the walking figure, facing up
    for (const auto& c : cases) {
      state.playerX = static_cast<int16_t>(c.x);
      state.playerY = static_cast<int16_t>(c.y);
      state.facing = static_cast<int16_t>(c.facing);
      state.animFrame = static_cast<int16_t>(c.frame);
      StepDrawings step(true);
      for (int s = 16; s >= 0; s -= 4) {
        state.scrollX = static_cast<int16_t>(c.dx * s);
        state.scrollY = static_cast<int16_t>(c.dy * s);
        drawMapView();
        composeMapViewReference(literal.data());
        for (int k = 0; k < 64000; ++k) {
          ASSERT_EQ(state.frameBuffer[k], literal[k])
              << "pixel (" << k % 320 << ", " << k / 320 << ") at player " << c.x << "," << c.y
              << " scroll " << state.scrollX << "," << state.scrollY;
          ASSERT_EQ(m.screen()[k], literal[k])
              << "screen (" << k % 320 << ", " << k / 320 << ") at player " << c.x << "," << c.y
              << " scroll " << state.scrollX << "," << state.scrollY;
        }
      }
    }
  }
}

// A step's grid follows a changed sheet and a changed map at the next step.
TEST_F(MapViewTest, StepGridIsMadeAnewEachStep) {
  state.playerX = 8;
  state.playerY = 9;
  for (int round = 0; round < 3; ++round) {
    if (round == 1) fillTile(state.tileSheet.data(), 0, 77);
    if (round == 2)
      for (int k = 0; k < 4096; ++k) state.tileMap[k] = 30;
    StepDrawings step(true);
    state.scrollX = 16;
    drawMapView();
    std::vector<uint8_t> literal(state.frameBuffer.get(), state.frameBuffer.get() + 64000);
    state.scrollX = 12;
    drawMapView();
    composeMapViewReference(literal.data());
    ASSERT_EQ(0, std::memcmp(state.frameBuffer.get(), literal.data(), 64000)) << "round " << round;
    ASSERT_EQ(0, std::memcmp(m.screen(), literal.data(), 64000)) << "round " << round;
  }
}

// Expectations by hand: opaque single-colour tiles.
class PlainViewTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    for (int n = 0; n < 64; ++n) fillTile(state.tileSheet.data(), n, static_cast<uint8_t>(100 + n));
    for (int k = 0; k < 4096; ++k) state.tileMap[k] = 5;
    state.facing = 1;
  }
  uint8_t at(int x, int y) { return state.frameBuffer[y * 320 + x]; }
};

TEST_F(PlainViewTest, WrapsAtEveryEdge) {
  state.tileMap[64 * 30 + 55] = 20;  // column 55 at the far left when the player is at column 0
  state.tileMap[64 * 4 + 40] = 21;   // row 4, seen below row 63
  state.tileMap[64 * 63 + 12] = 22;  // row 63, seen above row 0
  state.tileMap[64 * 40 + 2] = 23;   // column 2, seen right of column 57
  state.playerX = 0;
  state.playerY = 30;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(8, 112 + 8), 120);  // grid column 0 shows map column 55
  EXPECT_EQ(at(24, 112 + 8), 100 + 0);
  state.playerX = 40;
  state.playerY = 63;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(144 + 8, 192 + 3), 121);  // five rows below, cut at the bottom edge
  EXPECT_EQ(at(144 + 8, 176 + 8), 100);  // row 3: the base only
  state.playerX = 12;
  state.playerY = 0;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(144 + 6, 96 + 2), 122);  // above the figure
  state.playerX = 57;
  state.playerY = 40;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(144 + 16 * 9 + 8, 112 + 8), 123);
}

TEST_F(PlainViewTest, ScrollShiftsTheGrid) {
  state.tileMap[64 * 10 + 9] = 30;  // left of the player at (10, 10)
  state.playerX = 10;
  state.playerY = 10;
  state.scrollX = 16;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(144 + 4, 112 + 15), 130);     // under the figure's feet
  EXPECT_EQ(at(128 + 4, 112 + 15), 100);     // the next cell left
  state.scrollX = 0;
  state.scrollY = -12;
  composeMapView(state.frameBuffer.get());
  EXPECT_EQ(at(128 + 4, 100 + 15), 130);  // the cell moved up by 12
  EXPECT_EQ(at(128 + 4, 100 + 16), 100);
}

TEST_F(PlainViewTest, StandingAndWalkingFigure) {
  state.playerX = 10;
  state.playerY = 10;
  for (int facing = 1; facing <= 4; ++facing) {
    state.facing = static_cast<int16_t>(facing);
    state.scrollX = 0;
    composeMapView(state.frameBuffer.get());
    EXPECT_EQ(at(145, 104), 100 + facing + 6);
    EXPECT_EQ(at(160, 119), 100 + facing + 6);
    EXPECT_EQ(at(144, 104), 100);  // left of the figure: the base tile
    state.scrollX = -4;
    composeMapView(state.frameBuffer.get());
    EXPECT_EQ(at(145, 104), 100 + facing + 2);
  }
}

TEST_F(PlainViewTest, BaseFrameFollowsTheAnimationUnderClearTiles) {
  state.tileSheet[264 * 30 + 4 + 3 * 16 + 3] = 0;  // one clear pixel in tile 30
  state.tileMap[64 * 10 + 11] = 30;
  state.playerX = 10;
  state.playerY = 10;
  for (int frame = 0; frame <= 2; ++frame) {
    state.animFrame = static_cast<int16_t>(frame);
    composeMapView(state.frameBuffer.get());
    EXPECT_EQ(at(160 + 3, 112 + 3), 100 + frame);
    EXPECT_EQ(at(160 + 4, 112 + 3), 130);
    EXPECT_EQ(at(10, 10), 100 + frame);
  }
}

TEST_F(PlainViewTest, MinimapIsTranslucentWithFrameAndDot) {
  state.tileMap[64 * 2 + 1] = 20;   // colour 135
  state.tileMap[64 * 3 + 1] = 0;    // colour 178
  state.tileMap[64 * 4 + 1] = -7;   // colour 178
  state.tileMap[64 * 5 + 1] = 10;   // colour 140
  state.tileMap[64 * 6 + 1] = 11;   // colour 135
  buildMinimap();
  fillTile(state.tileSheet.data(), 0, 90);  // band 2, shade 26 under the minimap
  state.playerX = 63;
  state.playerY = 63;
  composeMapView(state.frameBuffer.get());
  auto mix = [](int s, int d) { return (s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) / 2); };
  ASSERT_EQ(mix(140, 90), 147);  // the formula against a figure worked by hand
  EXPECT_EQ(at(243 + 0, 13 + 0), 147);
  EXPECT_EQ(at(243 + 1, 13 + 2), 144);
  EXPECT_EQ(at(243 + 1, 13 + 3), 182);
  EXPECT_EQ(at(243 + 1, 13 + 4), 182);
  EXPECT_EQ(at(243 + 1, 13 + 5), 147);
  EXPECT_EQ(at(243 + 1, 13 + 6), 144);
  EXPECT_EQ(at(306, 76), 31);  // the dot for (63, 63)
  EXPECT_EQ(at(305, 76), 147);
  // The bevel frame: outer, middle and inner ring corners.
  EXPECT_EQ(at(240, 10), 31);
  EXPECT_EQ(at(309, 10), 31);
  EXPECT_EQ(at(240, 79), 11);
  EXPECT_EQ(at(309, 79), 11);
  EXPECT_EQ(at(241, 11), 21);
  EXPECT_EQ(at(242, 12), 11);
  EXPECT_EQ(at(307, 12), 31);
  EXPECT_EQ(at(242, 77), 31);
  EXPECT_EQ(at(239, 10), 90);  // outside the frame: the base tile
}

TEST_F(PlainViewTest, DrawingShowsThePictureAndFlushesKeys) {
  state.playerX = 1;
  state.playerY = 2;
  m.typeKey('a', 30);
  state.walkPace = 3;
  uint64_t before = m.frame();
  drawMapView();
  EXPECT_TRUE(m.keyboardEmpty());
  EXPECT_EQ(m.frame() - before, 3u);
  EXPECT_EQ(std::memcmp(m.screen(), state.frameBuffer.get(), 64000), 0);
  EXPECT_EQ(m.screen()[(13 + 2) * 320 + 243 + 1], 31);
}

// The sheet is checked once a step: a change between steps shows at the
// next one, and a view drawn outside any step sees it at once.
TEST_F(PlainViewTest, AChangedSheetShowsAtTheNextStep) {
  state.playerX = 10;
  state.playerY = 10;
  {
    StepDrawings step;
    drawMapView();
    EXPECT_EQ(at(10, 10), 100);
  }
  fillTile(state.tileSheet.data(), 0, 77);
  {
    StepDrawings step;
    drawMapView();
    EXPECT_EQ(at(10, 10), 77);
  }
  fillTile(state.tileSheet.data(), 0, 78);
  drawMapView();
  EXPECT_EQ(at(10, 10), 78);
}

// A reset inside a step leaves no step behind: the next view checks the
// new program's sheet.
TEST_F(PlainViewTest, AResetInsideAStepLeavesNoStepBehind) {
  state.playerX = 10;
  state.playerY = 10;
  StepDrawings step;
  drawMapView();
  EXPECT_EQ(at(10, 10), 100);
  resetProgramState();
  state.walkPace = 0;
  fillTile(state.tileSheet.data(), 0, 77);
  state.playerX = 10;
  state.playerY = 10;
  drawMapView();
  EXPECT_EQ(at(10, 10), 77);
}

}  // namespace
