#include "world/mapview.h"

#include <algorithm>
#include <array>
#include <bit>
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
// The pictures and masks lie apart from the small records, a frame's
// together, so that a view reads little beside the pixels it copies.
constexpr int cellKinds = 54;
struct CellPicture {
  const uint8_t* pixels;
  const uint8_t* mask;
  int8_t status;  // 0 not made yet, 1 composited, -1 drawn sprite by sprite
  bool opaque;    // no clear pixel: rows are plain copies
};
using CellPixels = std::array<uint8_t, 256>;
struct TileCache {
  std::array<uint8_t, sizeof(ProgramState::tileSheet)> sheet{};
  bool made = false;
  std::array<CellPicture, 3 * cellKinds> cells{};
  alignas(64) std::array<CellPixels, 3 * cellKinds> pixels{};
  alignas(64) std::array<CellPixels, 3 * cellKinds> masks{};
};
TileCache cache;
// While a map step runs, the sheet is checked at its first drawing only.
bool inStep = false, checkedInStep = false;

void checkCache() {
  if (cache.made && std::memcmp(cache.sheet.data(), state.tileSheet.data(), cache.sheet.size()) == 0)
    return;
  cache.sheet = state.tileSheet;
  cache.made = true;
  for (auto& c : cache.cells) c.status = 0;
}

CellPicture& cellPicture(int frame, int kind) {
  int at = frame * cellKinds + kind;
  CellPicture& p = cache.cells[at];
  if (p.status != 0) return p;
  const uint8_t* base = tileSprite(frame);
  const uint8_t* top = kind ? tileSprite(lastFigureTile + kind) : nullptr;
  if (!isPlainTile(base) || (top && !isPlainTile(top))) {
    p.status = -1;
    return p;
  }
  uint8_t* pixels = cache.pixels[at].data();
  uint8_t* mask = cache.masks[at].data();
  p.pixels = pixels;
  p.mask = mask;
  p.opaque = true;
  for (int k = 0; k < 256; ++k) {
    uint8_t b = base[4 + k], t = top ? top[4 + k] : 0;
    pixels[k] = t ? t : b;
    mask[k] = (t | b) ? 0xFF : 0x00;
    if (!mask[k]) p.opaque = false;
  }
  p.status = 1;
  return p;
}

// A row of a cell over sixteen pixels of the page, where the mask is set:
// one vector operation where the processor has them (GCC and clang).
using Sixteen = uint8_t __attribute__((vector_size(16)));
inline void blendRow(uint8_t* d, const uint8_t* pixels, const uint8_t* mask) {
  Sixteen dv, pv, mv;
  std::memcpy(&dv, d, 16);
  std::memcpy(&pv, pixels, 16);
  std::memcpy(&mv, mask, 16);
  dv = (dv & ~mv) | (pv & mv);
  std::memcpy(d, &dv, 16);
}

// A row of a cell cut by the left or right edge of the screen: the sixteen
// pixels at that edge, read and written whole, take the row moved into
// place; what the move leaves empty has no mask and keeps the screen.
static_assert(std::endian::native == std::endian::little, "byte k of a row is bits 8k..8k+7");
inline void blendCutRow(uint8_t* screenRow, int sx, const uint8_t* pixels, const uint8_t* mask) {
  unsigned __int128 dv, pv, mv;
  std::memcpy(&pv, pixels, 16);
  std::memcpy(&mv, mask, 16);
  uint8_t* d = screenRow;
  if (sx < 0) {
    pv >>= 8 * -sx;
    mv >>= 8 * -sx;
  } else {
    d = screenRow + screenWidth - 16;
    pv <<= 8 * (sx - (screenWidth - 16));
    mv <<= 8 * (sx - (screenWidth - 16));
  }
  std::memcpy(&dv, d, 16);
  dv = (dv & ~mv) | (pv & mv);
  std::memcpy(d, &dv, 16);
}

// A cell's rows, cut to the screen at its edges: plain copies where the
// cell has no clear pixel, else masked blends; rows cut by the left or
// right edge as blendCutRow moves them.
void blendCell(const CellPicture& p, int sx, int sy, uint8_t* page) {
  int r0 = std::max(0, -sy), r1 = std::min(16, screenHeight - sy);
  if (r0 >= r1 || sx <= -16 || sx >= screenWidth) return;
  // Held apart from p: the page's stores could otherwise alias it.
  const uint8_t* pixels = p.pixels + r0 * 16;
  const uint8_t* mask = p.mask + r0 * 16;
  int rows = r1 - r0;
  if (sx < 0 || sx > screenWidth - 16) {
    uint8_t* line = page + (sy + r0) * screenWidth;
    for (int r = 0; r < rows; ++r) blendCutRow(line + r * screenWidth, sx, pixels + r * 16, mask + r * 16);
    return;
  }
  uint8_t* row = page + (sy + r0) * screenWidth + sx;
  if (p.opaque) {
    for (int r = 0; r < rows; ++r) std::memcpy(row + r * screenWidth, pixels + r * 16, 16);
  } else {
    for (int r = 0; r < rows; ++r) blendRow(row + r * screenWidth, pixels + r * 16, mask + r * 16);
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

// The picture of the view, with the cell pictures as they are.
void layMapView(uint8_t* page) {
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

}  // namespace

StepDrawings::StepDrawings() {
  inStep = true;
  checkedInStep = false;
}

StepDrawings::~StepDrawings() { inStep = checkedInStep = false; }

void composeMapView(uint8_t* page) {
  checkCache();
  layMapView(page);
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
  if (!checkedInStep) checkCache();
  checkedInStep = inStep;
  layMapView(state.frameBuffer.get());
  copyPage(state.frameBuffer.get(), screenPage());
  machine().waitFrames(machine().walkPace);
}
