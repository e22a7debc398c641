// Cells of the wrapping 64 x 64 world and the sprites of the tile sheet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rt/state.h"

constexpr int worldSize = 64;
constexpr int tileSlotBytes = 264;

// A map coordinate taken into 0..63; positions handed back by the sibling
// programs may lie outside and are kept as they came.
inline int wrapCell(int v) { return ((v % worldSize) + worldSize) % worldSize; }

inline int16_t cellAt(int x, int y) { return state.tileMap[worldSize * wrapCell(y) + wrapCell(x)]; }

inline int16_t cellUnderPlayer() { return cellAt(state.playerX, state.playerY); }

// Tile n of the sheet (n 0..63).
inline const uint8_t* tileSprite(int n) { return state.tileSheet.data() + tileSlotBytes * n; }
