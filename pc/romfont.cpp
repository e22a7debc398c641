// The PC's 8 x 8 ROM font; the glyph bytes, and where they come from, are in
// rpgpc/romfont8x8.inc, which the sibling programs' library shares.
#include "pc/romfont.h"

const uint8_t romFont8x8[128 * 8] = {
#include "rpgpc/romfont8x8.inc"
};
