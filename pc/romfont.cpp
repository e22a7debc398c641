// The PC's 8 x 8 ROM font; the glyph bytes, where they come from and their
// licence are in romfont8x8.inc.
#include "pc/romfont.h"

const uint8_t romFont8x8[128 * 8] = {
#include "pc/romfont8x8.inc"
};
