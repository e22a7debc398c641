// The window's own signs over the picture (the key help, "Paused"), drawn
// into the window's pixels after the picture is scaled there, so that they
// never enter the PC's screen, a dump or an F12 picture. No SDL here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/picture.h"

// Lines of text in the PC's 8 x 8 font, each glyph pixel k x k window
// pixels (k from the picture's height, at least 1), white on a darkened
// box centred on the picture; top: at its top edge instead of its middle.
// dst is winW x winH XRGB with pitch pixels a row; nothing is drawn
// outside it.
void drawOverlay(uint32_t* dst, int pitch, int winW, int winH, const PictureRect& picture,
                 const std::vector<std::string>& lines, bool top);
