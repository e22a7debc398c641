// Sprites: word width x 8, word height, then the pixels row by row.
#pragma once

#include <cstdint>

// Colour 0 is transparent; clipped to the 320 x 200 page.
void putSprite(const uint8_t* sprite, int x, int y, uint8_t* page);
// As putSprite, the shade of each drawn pixel averaged with the page's.
void putSpriteTranslucent(const uint8_t* sprite, int x, int y, uint8_t* page);
