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

// A sign of one line on a band of its own across the picture's middle: an
// opaque black band edged with grey rules, so that nothing of the picture
// shows through it and it reads over a white picture as over a black or a
// busy one, and the text in white, each glyph pixel at least 2 x 2 window
// pixels, two picture rows at whole scales (the text 16 window pixels tall
// at 320 x 200, 32 at 640 x 400, ...).
void drawBand(uint32_t* dst, int pitch, int winW, int winH, const PictureRect& picture,
              const std::string& text);

// The band's colours.
constexpr uint32_t bandColour = 0xFF000000u, bandRuleColour = 0xFFA0A0A0u,
                   signTextColour = 0xFFFFFFFFu;
