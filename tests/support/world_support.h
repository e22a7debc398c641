// Test support for the world map: a small machine of the tests' own, a
// fresh program state with a frame buffer, and tile sheets to draw with.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hosts/bare_machine.h"
#include "pc/machine.h"

// A machine whose clock the test sets (hundredths since midnight).
using WorldMachine = BareMachine;

// The game's random generator written out again, for predictions that do
// not lean on the code under test.
struct Generator {
  uint32_t seed;
  double next() {
    seed = (seed * 16598013u + 12820163u) % 16777216u;
    return seed / 16777216.0;
  }
};
inline int roundEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Every test starts with a clean program, frameBuffer allocated, pace 0.
class WorldTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  WorldMachine m;
};

// Tile n of a sheet: 16 x 16, colour 0 at a pattern of its own, elsewhere a
// colour that depends on n, the row and the column.
uint8_t testTilePixel(int n, int r, int c);
void fillTestSheet(uint8_t* sheet);
// One 16 x 16 tile in its slot, every pixel colour.
void fillTile(uint8_t* sheet, int n, uint8_t colour);
// A header of the slot: width field w x 8, height h.
void setTileHeader(uint8_t* sheet, int n, int w, int h);
