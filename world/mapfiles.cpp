/*
 * Fills the map and the tile sheet from their files and derives the minimap from the map, so
 * buildMinimap has to run after the map is loaded.
 */
#include "world/mapfiles.h"

#include "gfx/console.h"
#include "rt/gamefilenames.h"
#include "world/cells.h"

uint8_t minimapColour(int16_t t) {
  if (t > 10 && t <= 30) return 135;
  if (t < 2) return 178;
  return 140;
}

void buildMinimap() {
  for (int x = 0; x < worldSize; ++x)
    for (int y = 0; y < worldSize; ++y)
      state.minimapSprite[4 + y * worldSize + x] = minimapColour(state.tileMap[y * worldSize + x]);
  // Header words, low byte first: the width times 8 (64 * 8 = 512), then the height 64; the map
  // view tests both before taking its fast minimap path.
  state.minimapSprite[0] = 512 & 0xFF;
  state.minimapSprite[1] = 512 >> 8;
  state.minimapSprite[2] = 64;
  state.minimapSprite[3] = 0;
}

void loadMapFiles() {
  // The map words are stored little-endian, as the host keeps them.
  loadImageFile(gameFiles::tileMap, reinterpret_cast<uint8_t*>(state.tileMap.data()),
                sizeof state.tileMap);
  loadImageFile(gameFiles::tileSheet, state.tileSheet.data(), state.tileSheet.size());
  buildMinimap();
}
