// Cells of the wrapping 64 x 64 world and the sprites of the tile sheet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rt/gamefilenames.h"
#include "rt/state.h"

constexpr int worldSize = 64;

// Moves and the way the player faces (moveDirection, facing); the numbers
// are the game's own and show in the trace.
namespace direction {
constexpr int16_t none = 0, right = 1, left = 2, up = 3, down = 4;
}

// Tiles of the sheet: 0..2 the base tile's animation frames, then the
// player walking (3..6) and standing (7..10), each facing right, left, up,
// down, so tile = first + facing; map tiles above 10.
constexpr int walkingTileBefore = 2;
constexpr int standingTileBefore = 6;
constexpr int lastFigureTile = 10;

// A map coordinate taken into 0..63; positions handed back by the sibling
// programs may lie outside and are kept as they came.
inline int wrapCell(int v) { return ((v % worldSize) + worldSize) % worldSize; }

inline int16_t cellAt(int x, int y) { return state.tileMap[worldSize * wrapCell(y) + wrapCell(x)]; }

inline int16_t cellUnderPlayer() { return cellAt(state.playerX, state.playerY); }

// Tile n of the sheet (n 0..63).
inline const uint8_t* tileSprite(int n) { return state.tileSheet.data() + tileSlotBytes * n; }
