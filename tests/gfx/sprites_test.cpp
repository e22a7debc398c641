/*
 * Checks the sprite routines against a slow model of the same drawing rule. makeSprite builds the
 * sprite bytes, patternPage a background on which a wrong write shows, and literalPut the expected
 * picture; the routine under test then draws over the same background and the two pages must agree
 * in each byte. Other tests use results worked out by hand, so that the model is not the only
 * judge.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/sprites.h"
#include "tests/gfx/gfx_machine.h"
#include "tests/support/test_names.h"

namespace {

using SpriteTest = GfxTest;

// A sprite is two words, low byte first, and then w * h pixels row by row. The first word is the
// width times 8, so width 16 gives bytes 128 and 0; widthLowBits fills the three bits below it. In
// large sprites the pixel values wrap at 256, which makes a few more zeros.
std::vector<uint8_t> makeSprite(int w, int h, int widthLowBits = 0) {
  std::vector<uint8_t> s(4 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const int word0 = w * 8 + widthLowBits;
  s[0] = static_cast<uint8_t>(word0);
  s[1] = static_cast<uint8_t>(word0 >> 8);
  s[2] = static_cast<uint8_t>(h);
  s[3] = static_cast<uint8_t>(h >> 8);
  // Pixel (c, r) = 1 + c + 20 r, with a zero wherever (c + r) % 5 == 0.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      s[static_cast<std::size_t>(4 + r * w + c)] = (c + r) % 5 == 0 ? 0 : static_cast<uint8_t>(1 + c + 20 * r);
  return s;
}

std::vector<uint8_t> patternPage() {
  std::vector<uint8_t> p(pageBytes);
  // Neighbours differ by 4 or 5, and each row is 1480 above the one before, 200 modulo 256, so a
  // pixel taken from the wrong column or row does not match.
  for (int i = 0; i < pageBytes; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i * 37) >> 3);
  return p;
}

// The pixel-by-pixel rule: last pixel first, the early stop above the top.
void literalPut(const std::vector<uint8_t>& sprite, int x, int y, std::vector<uint8_t>& page, bool translucent) {
  int w = (sprite[0] | (sprite[1] << 8)) >> 3, h = sprite[2] | (sprite[3] << 8);
  int i = w * h - 1, c = w - 1, r = h - 1;
  while (i >= 0) {
    uint8_t s = sprite[static_cast<std::size_t>(4 + i)];
    if (s != 0 && x + c >= 0 && x + c <= 319) {
      // Rows only go down in number from here, so the pixels still to come are above the page as
      // well and stopping loses nothing.
      if (y + r < 0) return;
      if (y + r <= 199) {
        uint8_t& d = page[static_cast<std::size_t>((y + r) * 320 + x + c)];
        // The translucent mix keeps the sprite's top three bits and averages the low five bits of
        // both pixels, rounding down.
        d = translucent ? static_cast<uint8_t>((s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) / 2)) : s;
      }
    }
    --i;
    if (--c < 0) {
      c = w - 1;
      --r;
    }
  }
}

struct Placement {
  // The size in pixels, then the page position of the top left pixel, which may lie outside the
  // page.
  int w, h, x, y;
};

class SpritePlacement : public GfxTest, public testing::WithParamInterface<Placement> {};

TEST_P(SpritePlacement, BothPutsMatchThePixelRule) {
  const Placement& p = GetParam();
  std::vector<uint8_t> sprite = makeSprite(p.w, p.h);
  for (bool translucent : {false, true}) {
    std::vector<uint8_t> want = patternPage();
    // The screen is filled afresh on each pass, so the translucent put does not mix with what the
    // opaque one left.
    std::copy(want.begin(), want.end(), screen());
    literalPut(sprite, p.x, p.y, want, translucent);
    if (translucent)
      putSpriteTranslucent(sprite.data(), p.x, p.y, screen());
    else
      putSprite(sprite.data(), p.x, p.y, screen());
    for (int i = 0; i < pageBytes; ++i)
      ASSERT_EQ(screen()[i], want[static_cast<std::size_t>(i)])
          << (translucent ? "translucent " : "") << "pixel " << i % 320 << "," << i / 320;
  }
}

// The placements cut each side and the corners, and include the nearest positions that show
// nothing, such as y = -16 for 16 rows. Width 13 at x = -12 leaves a single column, width 330 at
// -5 is cut on both sides, and height 230 at -20 at top and bottom.
INSTANTIATE_TEST_SUITE_P(Edges, SpritePlacement,
                         testing::Values(Placement{16, 16, 100, 50}, Placement{16, 16, -8, 20},
                                         Placement{16, 16, 312, 20}, Placement{16, 16, 40, -5},
                                         Placement{16, 16, 40, 192}, Placement{16, 16, -3, -7},
                                         Placement{16, 16, 310, 195}, Placement{16, 16, 0, -16},
                                         Placement{16, 16, 320, 0}, Placement{16, 16, 0, 200},
                                         Placement{16, 16, -16, 0}, Placement{64, 64, 245, 15},
                                         Placement{13, 5, -12, 0}, Placement{330, 3, -5, 100},
                                         Placement{5, 230, 3, -20}),
                         [](const testing::TestParamInfo<Placement>& testCase) {
                           const Placement& p = testCase.param;
                           return "size" + std::to_string(p.w) + "x" + std::to_string(p.h) + "_at" +
                                  signedName(p.x) + "_" + signedName(p.y);
                         });

TEST_F(SpriteTest, ClippedColumnsByHand) {
  std::vector<uint8_t> sprite = makeSprite(16, 1);
  putSprite(sprite.data(), -8, 0, screen());
  // Columns 8..15 land on 0..7: pixel c is 1 + c, zero at c = 10 and 15.
  for (int c = 8; c < 16; ++c) EXPECT_EQ(at(c - 8, 0), c % 5 == 0 ? 0 : 1 + c) << c;
  EXPECT_EQ(at(8, 0), 0);
  putSprite(sprite.data(), 312, 1, screen());
  for (int c = 0; c < 8; ++c) EXPECT_EQ(at(312 + c, 1), c % 5 == 0 ? 0 : 1 + c) << c;
  EXPECT_EQ(at(0, 2), 0);  // nothing wraps to the next row
}

TEST_F(SpriteTest, TranslucentMixExamples) {
  struct Mix {
    uint8_t s, d, want;
  };
  // For 135 over 90 the top bits give 128 and the low bits (7 + 26) / 2 = 16, together 144. The
  // last mix shows the rounding: (1 + 2) / 2 = 1, so 0x21 stays.
  for (Mix k : {Mix{135, 90, 144}, Mix{0x9F, 0x1F, 0x9F}, Mix{0x9F, 0x00, 0x8F}, Mix{0x47, 0xE7, 0x47},
                Mix{0x21, 0x22, 0x21}}) {
    std::vector<uint8_t> sprite = {8, 0, 1, 0, k.s};
    screen()[5] = k.d;
    putSpriteTranslucent(sprite.data(), 5, 0, screen());
    EXPECT_EQ(screen()[5], k.want) << int(k.s) << " over " << int(k.d);
  }
}

TEST_F(SpriteTest, ZeroPixelsAndEmptySpritesLeaveThePage) {
  std::vector<uint8_t> zeros = {128, 0, 2, 0};
  zeros.resize(4 + 32, 0);
  std::vector<uint8_t> page = patternPage();
  std::copy(page.begin(), page.end(), screen());
  putSprite(zeros.data(), 10, 10, screen());
  putSpriteTranslucent(zeros.data(), 10, 10, screen());
  // A width word of 7 is 7 >> 3 = 0 columns, although the header gives 9 rows and pixel bytes
  // follow.
  std::vector<uint8_t> noWidth = {7, 0, 9, 0, 1, 2, 3};
  std::vector<uint8_t> noHeight = {128, 0, 0, 0, 1, 2, 3};
  putSprite(noWidth.data(), 10, 10, screen());
  putSprite(noHeight.data(), 10, 10, screen());
  for (int i = 0; i < pageBytes; ++i) ASSERT_EQ(screen()[i], page[static_cast<std::size_t>(i)]) << i;
}

TEST_F(SpriteTest, LowBitsOfTheWidthWordAreIgnored) {
  // Words 129 to 135 all shift down to a width of 16.
  for (int low = 1; low <= 7; ++low) {
    std::vector<uint8_t> plain = makeSprite(16, 3), odd = makeSprite(16, 3, low);
    std::vector<uint8_t> a(pageBytes), b(pageBytes);
    putSprite(plain.data(), 7, 9, a.data());
    putSprite(odd.data(), 7, 9, b.data());
    EXPECT_EQ(a, b) << "word " << 128 + low;
  }
}

TEST_F(SpriteTest, FarOffPositionsChangeNothing) {
  std::vector<uint8_t> sprite = makeSprite(16, 16);
  // literalPut cannot serve here, since its x + c would overflow at INT32_MAX; a blank page is the
  // expected picture instead.
  for (auto [x, y] : {std::pair{-40000, 0}, std::pair{40000, 0}, std::pair{0, -40000}, std::pair{0, 40000},
                      std::pair{INT32_MIN, INT32_MIN}, std::pair{INT32_MAX, INT32_MAX}}) {
    putSprite(sprite.data(), x, y, screen());
    putSpriteTranslucent(sprite.data(), x, y, screen());
  }
  for (int i = 0; i < pageBytes; ++i) ASSERT_EQ(screen()[i], 0) << i;
}

}  // namespace

namespace {

// A sprite whose header claims more than the bytes it has: only the pixels
// that lie within them are drawn, for every edge placement.
TEST_F(SpriteTest, WithinDrawsOnlyThePixelsTheSpriteHas) {
  std::vector<uint8_t> full = makeSprite(20, 20);
  // The header goes on claiming 20 by 20. The counts stand for the header alone, part of a row,
  // exactly one row, a row and 13 pixels, and the full sprite.
  for (std::size_t pixels : {0, 7, 20, 33, 400}) {
    for (auto [x, y] : {std::pair{100, 50}, std::pair{-5, -3}, std::pair{310, 195}}) {
      std::vector<uint8_t> claimed(full.begin(), full.begin() + 4 + pixels);
      // The expected picture: the claimed sprite with the missing pixels 0.
      std::vector<uint8_t> padded = full;
      // Zero pixels are not drawn, so padding with them makes the model skip just the pixels that
      // the shorter sprite lacks.
      std::fill(padded.begin() + 4 + pixels, padded.end(), 0);
      for (bool translucent : {false, true}) {
        std::vector<uint8_t> expected = patternPage();
        literalPut(padded, x, y, expected, translucent);
        std::vector<uint8_t> page = patternPage();
        if (translucent)
          putSpriteTranslucentWithin(claimed.data(), claimed.size(), x, y, page.data());
        else
          putSpriteWithin(claimed.data(), claimed.size(), x, y, page.data());
        EXPECT_EQ(page, expected) << pixels << " pixels at " << x << "," << y;
      }
    }
  }
}

}  // namespace
