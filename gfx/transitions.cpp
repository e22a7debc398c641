/*
 * Each transition advances one step per retrace wait. The curtain moves a 20-row band up the
 * screen from a queue of saved rows, laying the final frameBuffer row just beneath it; the others
 * paint colour 0 shapes and fade at intervals.
 */
#include "gfx/transitions.h"

#include <cstring>
#include <vector>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "pc/machine.h"
#include "rt/clock.h"
#include "rt/state.h"

namespace {
constexpr int rowSprites = 41;
constexpr std::size_t rowSpriteBytes = 4 + screenWidth;  // header, then one screen row
constexpr int catchRow = 39;                     // takes the row at the band's upper edge
constexpr int carryRow = 40;                     // carries a frameBuffer row to the screen
}  // namespace

void curtainTransition() {
  if (!state.frameBuffer) allocateFrameBuffer();
  const uint8_t* fb = state.frameBuffer.get();
  std::vector<uint8_t> curtainRows(rowSprites * rowSpriteBytes);
  auto sprite = [&](int i) { return curtainRows.data() + i * rowSpriteBytes; };
  auto pixels = [&](int i) { return sprite(i) + 4; };

  // The first getBlock writes each header; only pixels move after that.
  for (int i = 0; i < rowSprites; ++i) {
    getBlock(0, 199, 319, 199, sprite(i), rowSpriteBytes);
    std::memcpy(pixels(i), fb + screenWidth * i, screenWidth);
  }
  for (int y = 209; y >= -10; --y) {
    // Saved first, because slot 0 of the band is about to be drawn over this row.
    if (y >= 20) getBlock(0, y - 10, 319, y - 10, sprite(catchRow), rowSpriteBytes);
    for (int i = 0; i <= 19; ++i) {
      int r = y - 10 + i;
      if (r >= 0 && r <= 199) putBlock(0, r, sprite(i));
    }
    // The band and its contents each move up one, so a row climbs two lines per frame; ascending
    // order reads slot i + 1 before it is overwritten.
    for (int i = 0; i <= 38; ++i) std::memcpy(pixels(i), pixels(i + 1), screenWidth);
    if (y >= -10 && y <= 189) {
      std::memcpy(pixels(carryRow), fb + screenWidth * (y + 10), screenWidth);
      putBlock(0, y + 10, sprite(carryRow));
    }
    waitInRetrace();
  }
}

void squaresTransition() {
  for (int n = 0; n <= 300; ++n) {
    int c = randomChoice(19);
    int w = randomChoice(12);
    fillBox(16 * c, 16 * w, 16 * c + 15, 16 * w + 15, 0);
    waitInRetrace();
    // Fades 43 times, from n = 0 to 294.
    if (n % 7 == 0) fadeDown(1);
  }
}

void circleTransition() {
  for (int radius = 260; radius >= 1; --radius) {
    drawCircle(152, 100, radius, 0);
    drawCircle(151, 100, radius, 0);
    waitInRetrace();
    // Radii 256 down to 8 give 32 fade steps.
    if (radius % 8 == 0) fadeDown(1);
  }
}
