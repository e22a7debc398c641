// Sprites: word width x 8, word height, then the pixels row by row.
#pragma once

#include <cstddef>
#include <cstdint>

// Colour 0 is transparent; clipped to the 320 x 200 page.
void putSprite(const uint8_t* sprite, int x, int y, uint8_t* page);
// As putSprite, the shade of each drawn pixel averaged with the page's.
void putSpriteTranslucent(const uint8_t* sprite, int x, int y, uint8_t* page);

// As above, for a sprite that has only avail bytes (header included) to
// itself, such as a slot of the tile sheet: pixels its header claims beyond
// them are not drawn.
void putSpriteWithin(const uint8_t* sprite, std::size_t avail, int x, int y, uint8_t* page);
void putSpriteTranslucentWithin(const uint8_t* sprite, std::size_t avail, int x, int y,
                                uint8_t* page);
