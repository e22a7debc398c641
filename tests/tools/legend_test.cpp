// rpgtool legend: the tile sheet with each tile's number and meaning.
#include <gtest/gtest.h>

#include "os/png.h"
#include "pc/romfont.h"
#include "tests/tools/tools_support.h"
#include "tools/rpgtool/game.h"

using rpgtool::Bytes;

namespace {

// Checks the legend picture from two sides. The first test asks legendLines for the words at
// values on each side of a change of meaning, such as 30 and 31 or 50 and 51. The second runs the
// tool for a legend and a world of the same demo game, then compares pixels: a tile in the legend
// must match a cell of that value in the world, and the digit beside it must match the ROM font.
TEST(RpgToolLegend, EachTileSaysWhatACellOfItsValueMeans) {
  struct Case {
    int value;
    std::string first, second;
  } cases[] = {
      {0, "0 base frame 0", "cell: base only"}, {5, "5 hero walking", "cell: base only"},
      {10, "10 hero standing", "cell: base only"}, {13, "13 blocked", ""},
      {30, "30 blocked", ""}, {31, "31 enter, battle", "grass1"},
      {39, "39 enter, battle", "no program"}, {40, "40 enter, battle", "desert1/cave1"},
      {50, "50 enter, battle", "desert4"}, {51, "51 may enter", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = rpgtool::legendLines(c.value);
    EXPECT_EQ(lines.at(0), c.first);
    EXPECT_EQ(lines.at(1), c.second);
  }
}

TEST(RpgToolLegend, TheLegendDrawsTheTilesAsTheWorldAndTheirNumbers) {
  TempDir t;
  ToolRun r = runRpgtool({"legend", demoGame, t / "legend.png"});
  ASSERT_EQ(r.status, 0) << r.error;
  ASSERT_EQ(runRpgtool({"world", demoGame, t / "world.png"}).status, 0);
  struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
  } legend, world;
  ASSERT_TRUE(readRgbPng(t / "legend.png", legend.width, legend.height, legend.pixels));
  ASSERT_TRUE(readRgbPng(t / "world.png", world.width, world.height, world.pixels));
  ASSERT_EQ(legend.width, 8 * rpgtool::legendBoxWidth);
  ASSERT_EQ(legend.height, 8 * rpgtool::legendBoxHeight);
  auto pixel = [](const Picture& p, int x, int y) {
    const uint8_t* at = p.pixels.data() + 3 * (static_cast<std::size_t>(y) * p.width + x);
    return std::array<uint8_t, 3>{at[0], at[1], at[2]};
  };
  // A cell of value v in the world looks as tile v of the legend, twice.
  Bytes map = readFile(demoGame + "/map/rpg.map");
  for (int v : {13, 31, 53}) {
    SCOPED_TRACE(v);
    // Finds the first of the 64 x 64 cells that holds v, its value being two bytes, low one first,
    // after 7 bytes of header. The search ends at 4096 when no cell has it, which the assertion
    // turns into a failure before the pixels are read.
    int cell = 0;
    while (cell < 4096 && (map[7 + 2 * cell] | map[8 + 2 * cell] << 8) != v) ++cell;
    ASSERT_LT(cell, 4096);
    // The legend has 8 boxes a row: tile 31 is in column 31 % 8 = 7 and row 31 / 8 = 3.
    int bx = (v % 8) * rpgtool::legendBoxWidth + rpgtool::legendTileX;
    int by = (v / 8) * rpgtool::legendBoxHeight + rpgtool::legendTileY;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(pixel(legend, bx + x, by + y), pixel(world, 16 * (cell % 64) + x / 2, 16 * (cell / 64) + y / 2))
            << x << ", " << y;
    // Its number's first digit in the ROM font, white where the glyph is.
    const uint8_t* glyph = romFont8x8 + 8 * ('0' + std::to_string(v)[0] - '0');
    int tx = (v % 8) * rpgtool::legendBoxWidth + rpgtool::legendTextX;
    int ty = (v / 8) * rpgtool::legendBoxHeight + rpgtool::legendTextY;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixel(legend, tx + x, ty + y)[0] == 255, (glyph[y] & (0x80 >> x)) != 0) << x << ", " << y;
  }
}

}  // namespace
