// Gradient text in the PC's 8 x 8 ROM font, drawn on the screen.
#pragma once

#include <cstdint>
#include <string>

void drawGradientText(int x, int y, const std::string& text, int topColour, int bottomColour,
                      int shadowTopColour, int shadowBottomColour);

// The first 128 glyphs of the IBM PC 8 x 8 font, 8 bytes each, bit 7 leftmost.
extern const uint8_t romFont8x8[128 * 8];
