// The window's signs over the picture: the PC's glyphs in white, k x k
// window pixels each, on a darkened box, nothing outside the window.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/romfont.h"
#include "hosts/window/overlay.h"
#include "hosts/window/picture.h"

namespace {

int glyphBits(const std::string& text) {
  int n = 0;
  for (char c : text)
    for (int j = 0; j < 8; ++j) n += std::popcount(romFont8x8[8 * (static_cast<uint8_t>(c) & 127) + j]);
  return n;
}

TEST(Overlay, DrawsTheFontsGlyphsOnADarkBoxAndNothingOutsideTheWindow) {
  struct Case {
    int winW, winH, pitch;
    PictureRect picture;
    std::vector<std::string> lines;
    bool top;
    int k;  // the glyph pixel's size
  };
  const Case cases[] = {
      {320, 200, 320, {0, 0, 320, 200}, {"Paused"}, true, 1},
      {960, 720, 1000, {0, 60, 960, 600}, {"Two", "lines"}, false, 3},
      // Wider than the window: cut at its edges, the row's padding untouched.
      {100, 40, 120, {0, 0, 100, 40}, {std::string(30, 'W')}, false, 1},
  };
  const uint32_t grey = 0xFF808080u, pad = 0x12345678u;
  for (const Case& c : cases) {
    std::vector<uint32_t> px(static_cast<std::size_t>(c.pitch) * c.winH, pad);
    for (int y = 0; y < c.winH; ++y)
      for (int x = 0; x < c.winW; ++x) px[static_cast<std::size_t>(y) * c.pitch + x] = grey;
    drawOverlay(px.data(), c.pitch, c.winW, c.winH, c.picture, c.lines, c.top);
    int white = 0, dark = 0, untouched = 0, padding = 0, other = 0;
    int topDark = c.winH;
    for (int y = 0; y < c.winH; ++y)
      for (int x = 0; x < c.pitch; ++x) {
        uint32_t p = px[static_cast<std::size_t>(y) * c.pitch + x];
        if (x >= c.winW) padding += p == pad;
        else if (p == 0xFFFFFFFFu) ++white;
        else if (p == 0xFF101010u) ++dark, topDark = std::min(topDark, y);
        else if (p == grey) ++untouched;
        else ++other;
      }
    std::string all;
    for (const auto& l : c.lines) all += l;
    SCOPED_TRACE(all);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(padding, (c.pitch - c.winW) * c.winH);
    EXPECT_GT(dark, 0);
    EXPECT_GT(untouched, 0);
    if (all.size() * 8 * c.k < static_cast<std::size_t>(c.winW)) {
      EXPECT_EQ(white, glyphBits(all) * c.k * c.k);
    } else {
      EXPECT_GT(white, 0);
    }
    // At the top, the box begins a margin below the picture's edge.
    if (c.top) {
      EXPECT_EQ(topDark, c.picture.y + 4 * c.k);
    }
  }
}

// The pause sign on a band of its own, over a white and over a busy
// picture at each whole scale: across the whole picture, nothing of the
// picture inside it, the text white on black and at least 16 window pixels
// tall, the picture untouched above and below.
TEST(Overlay, ThePauseSignIsABandOfItsOwnLegibleAtEveryScaleOverAnyPicture) {
  for (int scale = 1; scale <= 4; ++scale)
    for (bool busy : {false, true}) {
      SCOPED_TRACE(std::to_string(scale) + (busy ? "x, busy" : "x, white"));
      const int w = 320 * scale, h = 240 * scale;
      PictureRect picture = placePicture(w, h, true, PixelMode::sharp);
      ASSERT_EQ(picture.w, w);
      std::vector<uint32_t> px(static_cast<std::size_t>(w) * h);
      // Busy: every pixel another colour, none of the band's.
      for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = busy ? 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u >> 8) & 0x7F7F7Fu) | 0x010101u
                     : 0xFFFFFFFFu;
      const std::vector<uint32_t> before = px;
      drawBand(px.data(), w, w, h, picture, "Paused");
            // The band's rows: those it changed (each has black at least).
      int first = h, last = -1, textTop = h, textBottom = -1, white = 0, foreign = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          std::size_t i = static_cast<std::size_t>(y) * w + x;
          if (px[i] == before[i]) continue;
          first = std::min(first, y);
          last = std::max(last, y);
        }
      ASSERT_LE(first, last);
      for (int y = first; y <= last; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t p = px[static_cast<std::size_t>(y) * w + x];
          if (p == signTextColour) {
            ++white;
            textTop = std::min(textTop, y);
            textBottom = std::max(textBottom, y);
          } else if (p != bandColour && p != bandRuleColour) {
            ++foreign;
          }
        }
      EXPECT_EQ(foreign, 0) << "the picture shows through the band";
      int k = (textBottom - textTop + 1) / 7;  // "Paused": its glyphs' rows 0 to 6 lit
      EXPECT_GE(textBottom - textTop + 1, 14);
      EXPECT_EQ(white, glyphBits("Paused") * k * k);
      // The band lies around the picture's middle, taller than its text.
      EXPECT_LT(first, picture.y + picture.h / 2);
      EXPECT_GT(last, picture.y + picture.h / 2);
      EXPECT_LT(first, textTop - k);
      EXPECT_GT(last, textBottom + k);
      // A band, not a box: black at both ends of a row through its text.
      int mid = (textTop + textBottom) / 2;
      EXPECT_EQ(px[static_cast<std::size_t>(mid) * w], bandColour);
      EXPECT_EQ(px[static_cast<std::size_t>(mid) * w + w - 1], bandColour);
      for (int y = 0; y < h; ++y) {
        if (y >= first && y <= last) continue;
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(px[static_cast<std::size_t>(y) * w + x], before[static_cast<std::size_t>(y) * w + x]) << x << "," << y;
      }
    }
}

}  // namespace
