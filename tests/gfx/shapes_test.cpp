/*
 * Draws lines, boxes, circles, frames and blocks on the screen page and compares the result with
 * pixels worked out by hand or by formula. The fixture supplies the page through screen(); tests
 * read it back one pixel at a time with at(), or whole through drawn(), where the size of the map
 * also shows pixels that should not be there. Nothing clears the page between two calls in one
 * test, so an expectation has to allow for earlier shapes unless the test fills the page with 0
 * first.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/shapes.h"
#include "tests/gfx/gfx_machine.h"
#include "tests/support/test_names.h"

namespace {

using ShapesTest = GfxTest;

// The pixels of the screen that are not 0, as "x,y" to colour.
std::map<std::pair<int, int>, int> drawn(const uint8_t* screen) {
  // A pixel drawn in colour 0 looks the same as an untouched one, so shapes counted through this
  // map need another colour. Index 1605 becomes {5, 5}, as 1605 = 5 * 320 + 5.
  std::map<std::pair<int, int>, int> out;
  for (int i = 0; i < pageBytes; ++i)
    if (screen[i]) out[{i % 320, i / 320}] = screen[i];
  return out;
}

// Three nested rings, each one pixel thick. The outer one has 31 on the top and left and 11 on the
// right and bottom, the middle one is 21 all round, and the inner one swaps the outer colours. The
// corners matter too: the top row owns the outer top right corner, the bottom row the outer bottom
// left one.
TEST_F(ShapesTest, BevelFrameWorkedExample) {
  // Row by row, columns 1..14; '.' untouched, a b c for 31, 21, 11.
  const char* rows[] = {
      "aaaaaaaaaaaaaa",  // 1
      "abbbbbbbbbbbbc",  // 2
      "abcccccccccabc",  // 3
      "abc........abc",  // 4
      "abc........abc", "abc........abc", "abc........abc",
      "abc........abc",  // 8
      "abaaaaaaaaaabc",  // 9
      "abbbbbbbbbbbbc",  // 10
      "cccccccccccccc",  // 11
  };
  drawBevelFrame(screen(), 1, 1, 14, 11, 31, 21, 11);
  // The loops go one pixel past the frame on each side, where 0 is wanted, so a frame one pixel
  // too large fails.
  for (int y = 0; y <= 12; ++y)
    for (int x = 0; x <= 15; ++x) {
      int want = 0;
      if (y >= 1 && y <= 11 && x >= 1 && x <= 14) {
        char ch = rows[y - 1][x - 1];
        want = ch == 'a' ? 31 : ch == 'b' ? 21 : ch == 'c' ? 11 : 0;
      }
      EXPECT_EQ(at(x, y), want) << x << "," << y;
    }
}

TEST_F(ShapesTest, BevelFrameOffThePageIsCut) {
  drawBevelFrame(screen(), 300, 190, 330, 210, 31, 21, 11);
  drawBevelFrame(screen(), -10, -10, 2, 2, 31, 21, 11);
  EXPECT_EQ(at(300, 190), 31);
  // Row 191 is the middle ring's top row. The right edge at 330 is cut away, so column 319 still
  // shows 21 and no right-hand colour.
  EXPECT_EQ(at(319, 191), 21);
  EXPECT_EQ(at(2, 0), 11);   // right column of the second frame
  EXPECT_EQ(at(0, 2), 11);   // its bottom row
}

struct HLineCase {
  // The columns expected on the page after clipping, both ends included.
  int x1, x2, y, first, last;  // first > last: nothing drawn
};

class HLineTest : public GfxTest, public testing::WithParamInterface<HLineCase> {};

TEST_P(HLineTest, Columns) {
  const HLineCase& k = GetParam();
  // The colour is wider than a byte; the page keeps the low eight bits, 0xFE.
  drawHLine(screen(), k.x1, k.x2, k.y, 0x1FE);
  auto pixels = drawn(screen());
  int count = k.first <= k.last ? k.last - k.first + 1 : 0;
  // The count together with the check of each wanted column rules out pixels anywhere else.
  EXPECT_EQ(static_cast<int>(pixels.size()), count);
  for (int x = k.first; x <= k.last; ++x) EXPECT_EQ(at(x, k.y), 0xFE) << x;
}

// Ends in the wrong order are not swapped: 10 to 5 draws column 10 alone. By the same rule -3 to
// -9 comes down to column -3, which is off the screen, so nothing is wanted.
INSTANTIATE_TEST_SUITE_P(Cases, HLineTest,
                         testing::Values(HLineCase{10, 20, 5, 10, 20}, HLineCase{0, 319, 0, 0, 319},
                                         HLineCase{5, 5, 199, 5, 5}, HLineCase{-5, 3, 7, 0, 3},
                                         HLineCase{315, 400, 7, 315, 319}, HLineCase{10, 5, 7, 10, 10},
                                         HLineCase{-3, -9, 7, 1, 0}, HLineCase{400, 500, 7, 1, 0},
                                         HLineCase{0, 10, -1, 1, 0}, HLineCase{0, 10, 200, 1, 0},
                                         HLineCase{-100000, 100000, 3, 0, 319}),
                         [](const testing::TestParamInfo<HLineCase>& testCase) {
                           const HLineCase& k = testCase.param;
                           // The name holds x1, x2 and y only, and gtest needs unique names, so
                           // two cases must not share all three.
                           std::string name = "x";
                           name.append(signedName(k.x1)).append("_to").append(signedName(k.x2));
                           return name.append("_y").append(signedName(k.y));
                         });

TEST_F(ShapesTest, HorizontalAndVerticalLines) {
  drawLine(0, 10, 319, 10, 4);
  drawLine(319, 12, 0, 12, 5);
  drawLine(7, 150, 7, 30, 6);
  drawLine(-50, 199, -1, 199, 9);  // wholly outside
  drawLine(500, -10, 500, 300, 9);
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(at(x, 10), 4) << x;
    EXPECT_EQ(at(x, 12), 5) << x;
  }
  for (int y = 30; y <= 150; ++y) EXPECT_EQ(at(7, y), 6) << y;
  EXPECT_EQ(at(7, 29), 0);
  EXPECT_EQ(at(7, 151), 0);
  // Rows 30 to 150 make 121 pixels. The vertical line starts below rows 10 and 12, so no pixel is
  // shared and the sum is exact.
  EXPECT_EQ(drawn(screen()).size(), 320u * 2 + 121);
}

TEST_F(ShapesTest, SlantedLineHasOnePixelPerColumnAndBothEnds) {
  drawLine(10, 20, 40, 31, 3);
  auto pixels = drawn(screen());
  EXPECT_EQ(pixels.size(), 31u);
  EXPECT_EQ(at(10, 20), 3);
  EXPECT_EQ(at(40, 31), 3);
  int lastY = 20;
  for (int x = 10; x <= 40; ++x) {
    int hits = 0, y = -1;
    for (int r = 0; r < 200; ++r)
      if (at(x, r)) ++hits, y = r;
    ASSERT_EQ(hits, 1) << x;
    // The ideal height may fall midway between two rows: at x = 25 it is 20 + 15 * 11 / 30 = 25.5,
    // so 25 and 26 both pass. The small extra allows for floating-point rounding.
    EXPECT_LE(std::abs(y - (20 + (x - 10) * 11.0 / 30)), 0.5 + 1e-9) << x;
    EXPECT_GE(y, lastY);
    lastY = y;
  }
  // Lines cut by the edges keep the pixels that are on the screen.
  std::fill(screen(), screen() + pageBytes, 0);
  // The flat line has one pixel for each column from 0 to 40, which is 41. The steep one has one
  // for each of the 200 rows, and the two are too far apart to overlap.
  drawLine(-20, 9, 40, 31, 3);
  drawLine(300, -1000, 301, 1000, 3);
  EXPECT_EQ(drawn(screen()).size(), 41u + 200u);
}

// Ends far beyond the screen must not overflow the step arithmetic: a line
// of slope 1 through the origin shows exactly the diagonal.
TEST_F(ShapesTest, SlantedLineWithFarEndsShowsItsOnScreenPart) {
  // The distance between the ends is 2^32 - 1 on both axes, more than a 32-bit int holds.
  drawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 3);
  std::map<std::pair<int, int>, int> want;
  for (int i = 0; i < 200; ++i) want[{i, i}] = 3;
  EXPECT_EQ(drawn(screen()), want);
}

TEST_F(ShapesTest, BoxEdgesAndFillClipped) {
  // The corners come bottom right first. The box is 21 by 21, so the count is two full rows of 21
  // plus two columns of 19 without the corners.
  drawBox(30, 40, 10, 20, 8);
  auto pixels = drawn(screen());
  EXPECT_EQ(pixels.size(), 2u * 21 + 2u * 19);
  EXPECT_EQ(at(10, 20), 8);
  EXPECT_EQ(at(30, 40), 8);
  EXPECT_EQ(at(20, 30), 0);
  fillBox(300, 190, 330, 210, 0x107);
  for (int y = 185; y < 200; ++y)
    for (int x = 290; x < 320; ++x) EXPECT_EQ(at(x, y), x >= 300 && y >= 190 ? 7 : 0) << x << "," << y;
  fillBox(-10, -10, -1, 50, 9);  // wholly outside
  // Edges outside the screen are dropped, not moved to its border, so the corner pixel stays 0.
  drawBox(-5, -5, 400, 300, 9);  // every edge off the screen
  EXPECT_EQ(at(0, 0), 0);
}

TEST_F(ShapesTest, CircleOfRadiusOneIsFourPixels) {
  drawCircle(50, 60, 1, 12);
  std::map<std::pair<int, int>, int> want = {{{49, 60}, 12}, {{51, 60}, 12}, {{50, 59}, 12}, {{50, 61}, 12}};
  EXPECT_EQ(drawn(screen()), want);
  drawCircle(100, 100, 0, 3);
  EXPECT_EQ(at(100, 100), 3);
}

TEST_F(ShapesTest, CircleOfRadius100Extents) {
  // The vertical radius is (213 * 100 + 128) / 256 = 83 in whole numbers, which gives rows 100 -
  // 83 = 17 and 100 + 83 = 183, while the columns use the full 100.
  drawCircle(160, 100, 100, 5);
  int minX = 999, maxX = -1, minY = 999, maxY = -1;
  for (auto& [p, c] : drawn(screen())) {
    minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
    minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
  }
  EXPECT_EQ(minX, 60);
  EXPECT_EQ(maxX, 260);
  EXPECT_EQ(minY, 17);
  EXPECT_EQ(maxY, 183);
  EXPECT_EQ(at(160, 17), 5);
  EXPECT_EQ(at(160, 183), 5);
  EXPECT_EQ(at(60, 100), 5);
  EXPECT_EQ(at(260, 100), 5);
}

TEST_F(ShapesTest, LargeCirclesDrawOnlyTheirOnScreenOutline) {
  // Radius 260 around (152, 100) holds the whole screen inside it: nothing
  // is drawn. Radius 170 crosses all four edges.
  for (int r : {260, 170}) {
    std::fill(screen(), screen() + pageBytes, 0);
    drawCircle(152, 100, r, 7);
    auto pixels = drawn(screen());
    EXPECT_EQ(pixels.empty(), r == 260) << r;
    // The division is done in int before the conversion, so b is a whole number: 141 for radius
    // 170.
    const double a = r, b = (213 * r + 128) / 256;
    for (auto& [p, c] : pixels) {
      double dx = p.first - 152, dy = p.second - 100;
      // Every point lies within a pixel or so of the ellipse.
      double e = std::sqrt(dx * dx / (a * a) + dy * dy / (b * b));
      // At radius 170 a tolerance of 0.01 is about 1.7 columns or 1.4 rows.
      ASSERT_NEAR(e, 1.0, 0.01) << p.first << "," << p.second;
    }
  }
}

TEST_F(ShapesTest, CircleRadiusErrors) {
  expectFatal([] { drawCircle(10, 10, -1, 1); }, "Illegal function call");
  m.console.clear();
  expectFatal([] { drawCircle(10, 10, 32768, 1); }, "Overflow");
  drawCircle(10, 10, 32767, 1);  // the largest radius is drawn (off screen)
}

TEST_F(ShapesTest, BlockOfTheLastRowPutBackElsewhere) {
  for (int x = 0; x < 320; ++x) screen()[199 * 320 + x] = static_cast<uint8_t>(x * 3);
  // Two guard bytes follow the 4 header bytes and 320 pixels; byte 324 must still be 0xCC
  // afterwards.
  std::vector<uint8_t> block(4 + 320 + 2, 0xCC);
  getBlock(0, 199, 319, 199, block.data(), 4 + 320);
  // The header is two words, low byte first: the width in bits, 320 * 8 = 2560, then the height in
  // rows.
  EXPECT_EQ(block[0] | (block[1] << 8), 2560);
  EXPECT_EQ(block[2] | (block[3] << 8), 1);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(block[static_cast<std::size_t>(4 + x)], static_cast<uint8_t>(x * 3));
  EXPECT_EQ(block[324], 0xCC);
  putBlock(0, 5, block.data());
  for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 5), static_cast<uint8_t>(x * 3)) << x;  // colour 0 too
}

TEST_F(ShapesTest, BlockCornersInEitherOrder) {
  // Each value spells its place as row and column digits, so 22 in the block came from (2, 2) and
  // 45 from (5, 4).
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) screen()[y * 320 + x] = static_cast<uint8_t>(10 * y + x);
  std::vector<uint8_t> block(4 + 12);
  getBlock(5, 4, 2, 2, block.data(), block.size());  // 4 wide, 3 high
  EXPECT_EQ(block[0], 32);
  EXPECT_EQ(block[2], 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(block[static_cast<std::size_t>(4 + 4 * r + c)], 10 * (2 + r) + 2 + c);
  putBlock(316, 197, block.data());
  EXPECT_EQ(at(316, 197), 22);
  EXPECT_EQ(at(319, 199), 45);
}

TEST_F(ShapesTest, BlockErrors) {
  std::vector<uint8_t> block(4 + 100);
  struct Case {
    const char* what;
    std::function<void()> op;
  };
  std::vector<uint8_t> wide = {static_cast<uint8_t>(2560 & 0xFF), 2560 >> 8, 1, 0};
  wide.resize(4 + 320);
  for (const Case& k : std::vector<Case>{
           {"block too small", [&] { getBlock(0, 0, 9, 9, block.data(), 103); }},
           {"left of the screen", [&] { getBlock(-1, 0, 5, 5, block.data(), block.size()); }},
           {"below the screen", [&] { getBlock(0, 195, 5, 200, block.data(), block.size()); }},
           {"put past the right edge", [&] { putBlock(1, 0, wide.data()); }},
           {"put above the screen", [&] { putBlock(0, -1, wide.data()); }},
           {"put below the screen", [&] { putBlock(0, 200, wide.data()); }},
       }) {
    m.console.clear();
    SCOPED_TRACE(k.what);
    expectFatal(k.op, "Illegal function call");
  }
  for (int i = 0; i < pageBytes; ++i) ASSERT_EQ(screen()[i], 0);
}

}  // namespace
