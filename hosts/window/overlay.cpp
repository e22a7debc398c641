/*
 * Draws text signs straight into a window's 32-bit pixels. Both signs derive a glyph scale k from
 * the picture's height, lay out their box from k, paint its background and then stamp the text
 * over it. Positions may fall outside the window, since each step clips to winW x winH by itself.
 * The pitch counts pixels, not bytes.
 */
#include "hosts/window/overlay.h"

#include <algorithm>

#include "pc/romfont.h"

namespace {

// The line's glyphs, k x k window pixels each, from (gx, gy), in colour;
// nothing outside the window.
void drawText(uint32_t* dst, int pitch, int winW, int winH, int gx, int gy, int k,
              const std::string& text, uint32_t colour) {
  for (std::size_t col = 0; col < text.size(); ++col) {
    // Eight bytes a glyph, one for each row; the mask folds codes from 128 up onto the lower half,
    // so no character indexes past 128 glyphs.
    const uint8_t* glyph = romFont8x8 + 8 * (static_cast<uint8_t>(text[col]) & 127);
    int x0 = gx + static_cast<int>(col) * 8 * k;
    for (int j = 0; j < 8 * k; ++j) {
      int y = gy + j;
      if (y < 0 || y >= winH) continue;
      for (int i = 0; i < 8 * k; ++i) {
        int x = x0 + i;
        // Bit 7 is the leftmost pixel. Dividing by k repeats each font pixel k times both ways: at
        // k = 2, i = 0 and 1 both test 0x80.
        if (x < 0 || x >= winW || !(glyph[j / k] & (0x80 >> (i / k)))) continue;
        dst[static_cast<std::size_t>(y) * pitch + x] = colour;
      }
    }
  }
}

void fillRect(uint32_t* dst, int pitch, int winW, int winH, int x, int y, int w, int h,
              uint32_t colour) {
  int x0 = std::max(0, x), x1 = std::min(winW, x + w);
  int y0 = std::max(0, y), y1 = std::min(winH, y + h);
  // Clipped to nothing across, x1 could lie before x0, a range std::fill must not get; an empty
  // height just ends the loop below.
  if (x1 <= x0) return;
  for (int row = y0; row < y1; ++row) {
    uint32_t* line = dst + static_cast<std::size_t>(row) * pitch;
    std::fill(line + x0, line + x1, colour);
  }
}

}  // namespace

void drawBand(uint32_t* dst, int pitch, int winW, int winH, const PictureRect& picture,
              const std::string& text) {
  if (text.empty() || winW <= 0 || winH <= 0) return;
  // A picture 200 high gives k = 2, rule = 1 and bandH = 16 + 8 + 2 = 26: the text, 2k of space
  // above and below it, and both rules.
  int k = std::max(2, picture.h / 100);
  int rule = std::max(1, k / 2);
  int bandH = 8 * k + 4 * k + 2 * rule;
  int bandY = picture.y + (picture.h - bandH) / 2;
  // Grey over the whole band first; the black, inset by rule at top and bottom, leaves only the
  // edges grey.
  fillRect(dst, pitch, winW, winH, picture.x, bandY, picture.w, bandH, bandRuleColour);
  fillRect(dst, pitch, winW, winH, picture.x, bandY + rule, picture.w, bandH - 2 * rule, bandColour);
  int textW = static_cast<int>(text.size()) * 8 * k;
  drawText(dst, pitch, winW, winH, picture.x + (picture.w - textW) / 2, bandY + rule + 2 * k, k, text,
           signTextColour);
}

void drawOverlay(uint32_t* dst, int pitch, int winW, int winH, const PictureRect& picture,
                 const std::vector<std::string>& lines, bool top) {
  if (lines.empty() || winW <= 0 || winH <= 0) return;
  std::size_t columns = 0;
  for (const auto& l : lines) columns = std::max(columns, l.size());
  // The PC's own text size: a glyph pixel as tall as a picture row.
  int k = std::max(1, picture.h / 200);
  int margin = 4 * k;
  int boxW = static_cast<int>(columns) * 8 * k + 2 * margin;
  // Lines stand 10k apart but the last needs no gap under it, hence the 2k taken off: three lines
  // at k = 1 make 30 + 8 - 2 = 36.
  int boxH = static_cast<int>(lines.size()) * 10 * k + 2 * margin - 2 * k;
  int boxX = picture.x + (picture.w - boxW) / 2;
  int boxY = top ? picture.y + margin : picture.y + (picture.h - boxH) / 2;
  int x0 = std::max(0, boxX), x1 = std::min(winW, boxX + boxW);
  int y0 = std::max(0, boxY), y1 = std::min(winH, boxY + boxH);
  // An eighth of the picture shows through, so the box reads on any screen.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint32_t& p = dst[static_cast<std::size_t>(y) * pitch + x];
      // The mask drops the bits each channel shifts into its neighbour: white becomes 0x1F1F1F.
      p = 0xFF000000u | ((p >> 3) & 0x1F1F1Fu);
    }
  for (std::size_t row = 0; row < lines.size(); ++row)
    drawText(dst, pitch, winW, winH, boxX + margin, boxY + margin + static_cast<int>(row) * 10 * k, k,
             lines[row], 0xFFFFFFFFu);
}
