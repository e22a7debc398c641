// Gradient text in the PC's 8 x 8 ROM font, drawn on the screen.
#pragma once

#include <cstdint>
#include <string>

void drawGradientText(int x, int y, const std::string& text, int topColour, int bottomColour,
                      int shadowTopColour, int shadowBottomColour);
