#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/text.h"
#include "pc/romfont.h"
#include "tests/gfx/gfx_machine.h"

namespace {

using TextTest = GfxTest;

// The text as the shadow-first picture: every shadow pixel of every
// character, then every main pixel over them; a slow picture to compare with.
std::vector<uint8_t> referenceText(std::vector<uint8_t> page, int x, int y, const std::string& text,
                                   int top, int bottom, int shadowTop, int shadowBottom) {
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < text.size(); ++k)
      for (int j = 0; j < 8; ++j)
        for (int col = 0; col < 7; ++col) {  // the character's 7 drawn columns, left to right
          uint8_t g = romFont8x8[static_cast<unsigned char>(text[k]) * 8 + j];
          if (!(g & (0x80 >> col))) continue;
          int px = x + 8 * static_cast<int>(k) + 1 + col, py = y + j;
          int colour = pass == 0 ? (j * shadowBottom + (7 - j) * shadowTop) / 7
                                 : (j * bottom + (7 - j) * top) / 7;
          if (pass == 0) ++px, ++py;
          page[static_cast<std::size_t>(py * screenWidth + px)] = static_cast<uint8_t>(colour);
        }
  return page;
}

TEST(RomFont, GlyphsOfThePcCharacterSet) {
  // Hand-copied rows: the smiley of code 1, 'A' and the descender of 'g'.
  const std::array<uint8_t, 8> smiley = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
  const std::array<uint8_t, 8> a = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  const std::array<uint8_t, 8> g = {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(romFont8x8[1 * 8 + j], smiley[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(romFont8x8['A' * 8 + j], a[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(romFont8x8['g' * 8 + j], g[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(romFont8x8[' ' * 8 + j], 0) << j;
  }
}

TEST_F(TextTest, TopRowsOfAnAByHand) {
  drawGradientText(10, 20, "A", 31, 16, 15, 0);
  // Row 0 of 'A' is 0x30: bits 5 and 4, columns x + 8 - 5 and x + 8 - 4.
  EXPECT_EQ(at(12, 20), 0);
  EXPECT_EQ(at(13, 20), 31);
  EXPECT_EQ(at(14, 20), 31);
  EXPECT_EQ(at(15, 20), 0);
  // Row 1 (0x78, colour 28) covers the shadow of row 0 except at column 16.
  for (int c = 12; c <= 15; ++c) EXPECT_EQ(at(c, 21), 28) << c;
  EXPECT_EQ(at(16, 21), 0);
  EXPECT_EQ(at(11, 21), 0);
  // Row 7 is empty, so row 6's shadow shows at the bottom: 0xCC, colour 2.
  EXPECT_EQ(at(12, 27), 2);
  EXPECT_EQ(at(13, 27), 2);
  EXPECT_EQ(at(16, 27), 2);
  EXPECT_EQ(at(17, 27), 2);
  EXPECT_EQ(at(14, 27), 0);
}

TEST_F(TextTest, WholeTextMatchesTheShadowFirstPicture) {
  std::vector<uint8_t> before(pageBytes);
  for (int i = 0; i < pageBytes; ++i) before[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 251);
  std::copy(before.begin(), before.end(), screen());
  const std::string text = "Begin {game} 42 \x01\x7f";
  drawGradientText(3, 150, text, 63, 48, 47, 32);
  std::vector<uint8_t> want = referenceText(before, 3, 150, text, 63, 48, 47, 32);
  for (int i = 0; i < pageBytes; ++i)
    ASSERT_EQ(screen()[i], want[static_cast<std::size_t>(i)]) << "pixel " << i % 320 << "," << i / 320;
}

struct GradientCase {
  std::array<int, 4> colours;
  std::array<int, 8> main, shadow;
};

class GradientTest : public GfxTest, public testing::WithParamInterface<GradientCase> {};

// Code 8 has bit 7 and bit 1 set in every row: column x + 1 shows the main
// colour of each row, column x + 8 (never a main column) its shadow.
TEST_P(GradientTest, RowColours) {
  const GradientCase& k = GetParam();
  drawGradientText(40, 50, std::string(1, '\x08'), k.colours[0], k.colours[1], k.colours[2], k.colours[3]);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(at(41, 50 + j), k.main[static_cast<std::size_t>(j)]) << "row " << j;
    EXPECT_EQ(at(48, 51 + j), k.shadow[static_cast<std::size_t>(j)]) << "row " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    CallersColours, GradientTest,
    testing::Values(GradientCase{{31, 16, 15, 0}, {31, 28, 26, 24, 22, 20, 18, 16}, {15, 12, 10, 8, 6, 4, 2, 0}},
                    GradientCase{{63, 48, 47, 32}, {63, 60, 58, 56, 54, 52, 50, 48}, {47, 44, 42, 40, 38, 36, 34, 32}},
                    GradientCase{{11, 6, 5, 0}, {11, 10, 9, 8, 8, 7, 6, 6}, {5, 4, 3, 2, 2, 1, 0, 0}},
                    GradientCase{{21, 6, 15, 0}, {21, 18, 16, 14, 12, 10, 8, 6}, {15, 12, 10, 8, 6, 4, 2, 0}}),
    [](const testing::TestParamInfo<GradientCase>& testCase) {
      std::string name = "colours";
      for (int c : testCase.param.colours) name.append("_").append(std::to_string(c));
      return name;
    });

TEST_F(TextTest, CoversColumnsOneToEightAndNothingElse) {
  drawGradientText(0, 0, std::string(2, '\x08'), 200, 200, 100, 100);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) {
      bool inside = x >= 1 && x <= 16 && y <= 8;
      if (!inside) {
        EXPECT_EQ(at(x, y), 0) << x << "," << y;
      }
    }
  EXPECT_EQ(at(1, 0), 200);
  EXPECT_EQ(at(8, 1), 100);  // shadow of bit 1, the character's last column
  EXPECT_EQ(at(9, 0), 200);  // next character's first column
}

TEST_F(TextTest, EmptyTextSpacesAndCodesAbove127DrawNothing) {
  drawGradientText(100, 100, "", 31, 16, 15, 0);
  drawGradientText(100, 100, "   ", 31, 16, 15, 0);
  drawGradientText(100, 100, "\x80\xff", 31, 16, 15, 0);
  for (int i = 0; i < pageBytes; ++i) ASSERT_EQ(screen()[i], 0);
}

TEST_F(TextTest, RedrawWithOtherColoursReplacesTheSamePixels) {
  drawGradientText(20, 20, "Quit", 31, 16, 15, 0);
  std::vector<uint8_t> first(screen(), screen() + pageBytes);
  drawGradientText(20, 20, "Quit", 63, 48, 47, 32);
  for (int i = 0; i < pageBytes; ++i)
    ASSERT_EQ(first[static_cast<std::size_t>(i)] == 0, screen()[i] == 0) << i;
}

TEST_F(TextTest, OffScreenPixelsAreDropped) {
  drawGradientText(315, 195, "AB", 31, 16, 15, 0);
  drawGradientText(-20, -4, "AB", 31, 16, 15, 0);
  EXPECT_EQ(at(316, 195), 0);  // row 0 of 'A' starts at column x + 3
  EXPECT_EQ(at(318, 195), 31);
}

}  // namespace
