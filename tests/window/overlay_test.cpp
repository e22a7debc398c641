// The window's signs over the picture: the PC's glyphs in white, k x k
// window pixels each, on a darkened box, nothing outside the window.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/romfont.h"
#include "hosts/window/overlay.h"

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

}  // namespace
