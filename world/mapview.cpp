#include "world/mapview.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/sprites.h"
#include "machine/machine.h"
#include "rt/state.h"
#include "rt/trace.h"
#include "world/cells.h"

namespace {

int word(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool isPlainTile(const uint8_t* sprite) { return (word(sprite) >> 3) == 16 && word(sprite + 2) == 16; }

// Each (base frame, cell kind) pair of 16 x 16 tiles composited once into one
// picture and an opacity mask, so that a cell is two masked 8-byte blends a
// row. Kind 0 is the base tile alone, kind k the map tile 10 + k over it.
// Derived from tileSheet: rebuilt when the sheet is not the one it was
// made from.
constexpr int cellKinds = 54;
struct CellPicture {
  alignas(8) uint8_t pixels[256];
  alignas(8) uint8_t mask[256];
  int8_t status;  // 0 not made yet, 1 composited, -1 drawn sprite by sprite
  bool opaque;    // no clear pixel: rows are plain copies
};
struct TileCache {
  std::array<uint8_t, sizeof(ProgramState::tileSheet)> sheet{};
  bool made = false;
  std::array<CellPicture, 3 * cellKinds> cells{};
};
TileCache cache;

void checkCache() {
  if (cache.made && std::memcmp(cache.sheet.data(), state.tileSheet.data(), cache.sheet.size()) == 0)
    return;
  cache.sheet = state.tileSheet;
  cache.made = true;
  for (auto& c : cache.cells) c.status = 0;
}

CellPicture& cellPicture(int frame, int kind) {
  CellPicture& p = cache.cells[frame * cellKinds + kind];
  if (p.status != 0) return p;
  const uint8_t* base = tileSprite(frame);
  const uint8_t* top = kind ? tileSprite(lastFigureTile + kind) : nullptr;
  if (!isPlainTile(base) || (top && !isPlainTile(top))) {
    p.status = -1;
    return p;
  }
  p.opaque = true;
  for (int k = 0; k < 256; ++k) {
    uint8_t b = base[4 + k], t = top ? top[4 + k] : 0;
    p.pixels[k] = t ? t : b;
    p.mask[k] = (t | b) ? 0xFF : 0x00;
    if (!p.mask[k]) p.opaque = false;
  }
  p.status = 1;
  return p;
}

void blendCell(const CellPicture& p, int sx, int sy, uint8_t* page) {
  int r0 = std::max(0, -sy), r1 = std::min(16, 200 - sy);
  if (sx >= 0 && sx + 16 <= screenWidth && p.opaque) {
    for (int r = r0; r < r1; ++r) std::memcpy(page + (sy + r) * screenWidth + sx, p.pixels + r * 16, 16);
    return;
  }
  if (sx >= 0 && sx + 16 <= screenWidth) {
    for (int r = r0; r < r1; ++r) {
      uint8_t* d = page + (sy + r) * screenWidth + sx;
      for (int half = 0; half < 16; half += 8) {
        uint64_t dv, pv, mv;
        std::memcpy(&dv, d + half, 8);
        std::memcpy(&pv, p.pixels + r * 16 + half, 8);
        std::memcpy(&mv, p.mask + r * 16 + half, 8);
        dv = (dv & ~mv) | (pv & mv);
        std::memcpy(d + half, &dv, 8);
      }
    }
    return;
  }
  int c0 = std::max(0, -sx), c1 = std::min(16, screenWidth - sx);
  for (int r = r0; r < r1; ++r) {
    uint8_t* row = page + (sy + r) * screenWidth;
    for (int c = c0; c < c1; ++c)
      if (p.mask[r * 16 + c]) row[sx + c] = p.pixels[r * 16 + c];
  }
}

void putTile(int n, int x, int y, uint8_t* page) {
  if (n < 0 || n > 63) return;
  putSpriteWithin(tileSprite(n), tileSlotBytes, x, y, page);
}

// The translucent minimap, eight pixels at a time: the band of the sprite
// pixel and the mean of the two shades, wherever the sprite pixel is not 0.
void minimapPlain(uint8_t* page) {
  const uint8_t* src = state.minimapSprite.data() + 4;
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, high = 0x8080808080808080ULL;
  constexpr uint64_t band = 0xE0E0E0E0E0E0E0E0ULL, shade = 0x1F1F1F1F1F1F1F1FULL;
  for (int r = 0; r < 64; ++r) {
    uint8_t* d = page + (13 + r) * screenWidth + 243;
    for (int c = 0; c < 64; c += 8) {
      uint64_t s, dv;
      std::memcpy(&s, src + r * 64 + c, 8);
      std::memcpy(&dv, d + c, 8);
      uint64_t nonzero = ((((s & low7) + low7) | s) & high) >> 7;
      uint64_t mask = nonzero * 0xFF;
      uint64_t mixed = (s & band) | ((((s & shade) + (dv & shade)) >> 1) & shade);
      dv = (dv & ~mask) | (mixed & mask);
      std::memcpy(d + c, &dv, 8);
    }
  }
}

}  // namespace

void composeMapView(uint8_t* page) {
  checkCache();
  int frame = state.animFrame;
  bool frameDrawn = frame >= 0 && frame <= 2;
  for (int i = -1; i <= 20; ++i) {
    int sx = 16 * i + state.scrollX;
    int column = wrapCell(state.playerX - 9 + i);
    for (int j = -1; j <= 13; ++j) {
      int sy = 16 * j + state.scrollY;
      int t = state.tileMap[worldSize * wrapCell(state.playerY - 7 + j) + column];
      int kind = (t > lastFigureTile && t <= 63) ? t - lastFigureTile : 0;
      if (frameDrawn) {
        CellPicture& p = cellPicture(frame, kind);
        if (p.status == 1) {
          blendCell(p, sx, sy, page);
          continue;
        }
      }
      putTile(frame, sx, sy, page);
      if (kind) putTile(t, sx, sy, page);
    }
  }
  bool standing = state.scrollX == 0 && state.scrollY == 0;
  int figure = (standing ? standingTileBefore : walkingTileBefore) + state.facing;
  putTile(figure, 145, 104, page);
  const uint8_t* mini = state.minimapSprite.data();
  if (word(mini) >> 3 == 64 && word(mini + 2) == 64)
    minimapPlain(page);
  else
    putSpriteTranslucentWithin(mini, state.minimapSprite.size(), 243, 13, page);
  drawBevelFrame(page, 240, 10, 309, 79, 31, 21, 11);
  page[(13 + wrapCell(state.playerY)) * screenWidth + 243 + wrapCell(state.playerX)] = 31;
}

void drawMapView() {
  flushKeyboard();
  if (machine().tracing())
    traceEvent("view", std::to_string(state.playerX) + " " + std::to_string(state.playerY) + " " +
                           std::to_string(state.scrollX) + " " + std::to_string(state.scrollY) +
                           " " + std::to_string(state.facing) + " " +
                           std::to_string(state.animFrame));
  // The loop keeps frameBuffer allocated whenever it draws.
  if (!state.frameBuffer) allocateFrameBuffer();
  composeMapView(state.frameBuffer.get());
  copyPage(state.frameBuffer.get(), screenPage());
  machine().waitFrames(machine().walkPace);
}
