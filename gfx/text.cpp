#include "gfx/text.h"

#include <cstdint>

#include "pc/machine.h"
#include "pc/romfont.h"

namespace {

// Colour of glyph row j between the top (row 0) and bottom (row 7) colours,
// truncated toward zero as the game's integer division does.
long long gradient(int j, long long top, long long bottom) { return (j * bottom + (7 - j) * top) / 7; }

// Texts never reach off the screen in the game; pixels that would are
// dropped rather than written outside it.
inline void plot(uint8_t* screen, long long x, long long y, long long colour) {
  if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return;
  screen[y * screenWidth + x] = static_cast<uint8_t>(colour & 0xFF);
}

}  // namespace

void drawGradientText(int x, int y, const std::string& text, int topColour, int bottomColour,
                      int shadowTopColour, int shadowBottomColour) {
  Machine& m = machine();
  m.noteDrawn();
  if (text.empty()) return;
  long long mainColour[8], shadowColour[8];
  for (int j = 0; j < 8; ++j) {
    mainColour[j] = gradient(j, topColour, bottomColour);
    shadowColour[j] = gradient(j, shadowTopColour, shadowBottomColour);
  }
  uint8_t* screen = m.screen();
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Codes above 127 are outside the ROM table (the game has none): they
    // only advance, like a space.
    const unsigned code = static_cast<unsigned char>(text[k]);
    if (code > 127) continue;
    const uint8_t* glyph = romFont8x8 + code * 8;
    const long long left = static_cast<long long>(x) + 8 * static_cast<long long>(k + 1);
    for (int j = 0; j < 8; ++j) {
      const uint8_t g = glyph[j];
      const long long row = static_cast<long long>(y) + j;
      // Bit 0 is never drawn: the characters are 7 columns wide.
      for (int b = 7; b >= 1; --b) {
        if (!(g & (1u << b))) continue;
        plot(screen, left - b + 1, row + 1, shadowColour[j]);
        plot(screen, left - b, row, mainColour[j]);
      }
    }
  }
}
