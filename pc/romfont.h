// The PC's 8 x 8 ROM character font (BIOS, F000:FA6E): the first 128
// glyphs, 8 bytes each, top row first, bit 7 the leftmost column.
#pragma once

#include <cstdint>

extern const uint8_t romFont8x8[128 * 8];
