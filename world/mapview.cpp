#include "world/mapview.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/sprites.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "rt/trace.h"
#include "world/cells.h"

namespace {

int word(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool isPlainTile(const uint8_t* sprite) { return (word(sprite) >> 3) == 16 && word(sprite + 2) == 16; }

// Each (base frame, cell kind) pair of 16 x 16 tiles composited once into one
// picture and an opacity mask, so that a cell is one masked blend (or a copy)
// a row. Kind 0 is the base tile alone, kind k the map tile 10 + k over it.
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

// The translucent minimap, sixteen pixels at a time: the band of the sprite
// pixel and the mean of the two shades, wherever the sprite pixel is not 0.
void minimapPlain(uint8_t* page) {
  const uint8_t* src = state.minimapSprite.data() + 4;
  constexpr Sixteen band = {0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0,
                            0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0};
  constexpr Sixteen shade = ~band;
  for (int r = 0; r < 64; ++r) {
    uint8_t* d = page + (13 + r) * screenWidth + 243;
    for (int c = 0; c < 64; c += 16) {
      Sixteen sv, dv;
      std::memcpy(&sv, src + r * 64 + c, 16);
      std::memcpy(&dv, d + c, 16);
      Sixteen clear = reinterpret_cast<Sixteen>(sv == 0);
      Sixteen mixed = (sv & band) | (((sv & shade) + (dv & shade)) >> 1);
      dv = (dv & clear) | (mixed & ~clear);
      std::memcpy(d + c, &dv, 16);
    }
  }
}

// The grid of one map step, its 22 x 15 cells composited side by side, the
// cell of grid (-1, -1) at the top left. The five views of a step differ only
// in their offsets, so each is then one pass over the screen's rows. A
// composited pixel is 0 exactly where base and map tile are both clear.
// Derived from the cell pictures and the map: made at a step's first view,
// valid until the step ends, and used only while state.mapStep says a
// scrolling step is drawing.
constexpr int stepColumns = 22, stepRows = 15;
constexpr int stepWidth = 16 * stepColumns, stepHeight = 16 * stepRows;
struct StepPicture {
  bool made = false;
  int16_t playerX = 0, playerY = 0, frame = 0;
  alignas(64) std::array<uint8_t, stepWidth * stepHeight> pixels{};
};
StepPicture stepPicture;

// False when some cell is not composited (a damaged header or an odd frame):
// such a step is drawn cell by cell.
bool makeStepPicture() {
  int frame = state.animFrame;
  if (frame < 0 || frame > 2) return false;
  for (int i = 0; i < stepColumns; ++i) {
    int column = wrapCell(state.playerX - 10 + i);
    for (int j = 0; j < stepRows; ++j) {
      int t = state.tileMap[worldSize * wrapCell(state.playerY - 8 + j) + column];
      int kind = (t > lastFigureTile && t <= 63) ? t - lastFigureTile : 0;
      const CellPicture& p = cellPicture(frame, kind);
      if (p.status != 1) return false;
      const uint8_t* pixels = p.pixels;
      uint8_t* d = stepPicture.pixels.data() + 16 * j * stepWidth + 16 * i;
      for (int r = 0; r < 16; ++r) std::memcpy(d + r * stepWidth, pixels + r * 16, 16);
    }
  }
  stepPicture.playerX = state.playerX;
  stepPicture.playerY = state.playerY;
  stepPicture.frame = state.animFrame;
  stepPicture.made = true;
  return true;
}

bool stepPictureReady() {
  if (stepPicture.made && stepPicture.playerX == state.playerX &&
      stepPicture.playerY == state.playerY && stepPicture.frame == state.animFrame)
    return true;
  return makeStepPicture();
}

// The step's grid at the view's offsets over the whole page, clear pixels
// keeping the page; each row stored into the screen as well, so that the
// tiles need no page copy.
void layStepTiles(uint8_t* page, uint8_t* screen) {
  const uint8_t* src =
      stepPicture.pixels.data() + (16 - state.scrollY) * stepWidth + (16 - state.scrollX);
  for (int y = 0; y < screenHeight; ++y) {
    const uint8_t* s = src + y * stepWidth;
    uint8_t* d = page + y * screenWidth;
    uint8_t* v = screen + y * screenWidth;
    for (int c = 0; c < screenWidth; c += 16) {
      Sixteen sv, dv;
      std::memcpy(&sv, s + c, 16);
      std::memcpy(&dv, d + c, 16);
      Sixteen clear = reinterpret_cast<Sixteen>(sv == 0);
      dv = (dv & clear) | sv;
      std::memcpy(d + c, &dv, 16);
      std::memcpy(v + c, &dv, 16);
    }
  }
}

// The figure, the minimap, its frame and the dot, over the tiles.
void layOverlays(uint8_t* page) {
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

// Whether the overlays stay within the rectangles that showStepView copies.
bool overlaysBounded() {
  bool standing = state.scrollX == 0 && state.scrollY == 0;
  int figure = (standing ? standingTileBefore : walkingTileBefore) + state.facing;
  const uint8_t* mini = state.minimapSprite.data();
  return (figure < 0 || figure > 63 || isPlainTile(tileSprite(figure))) &&
         word(mini) >> 3 == 64 && word(mini + 2) == 64;
}

void copyRows(const uint8_t* page, uint8_t* screen, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    std::memcpy(screen + y * screenWidth + x1, page + y * screenWidth + x1,
                static_cast<std::size_t>(x2 - x1 + 1));
}

// A view of a step drawn from the step's grid: the page and the screen as
// after laying the view into the page and copying it. False when the step
// cannot be drawn so; nothing is drawn then.
bool showStepView(uint8_t* page, uint8_t* screen) {
  if (state.scrollX < -16 || state.scrollX > 16 || state.scrollY < -16 || state.scrollY > 16)
    return false;
  if (!stepPictureReady()) return false;
  machine().noteDrawn();
  layStepTiles(page, screen);
  layOverlays(page);
  if (overlaysBounded()) {
    copyRows(page, screen, 240, 10, 309, 79);
    copyRows(page, screen, 145, 104, 160, 119);
  } else {
    copyPage(page, screen);
  }
  return true;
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
  layOverlays(page);
}

}  // namespace

// While a map step runs, the sheet is checked at its first drawing only.
StepDrawings::StepDrawings(bool scrolls) {
  state.mapStep = MapStepDrawing{true, false, scrolls};
  stepPicture.made = false;
}

StepDrawings::~StepDrawings() {
  state.mapStep = MapStepDrawing{};
  stepPicture.made = false;
}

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
  if (!state.mapStep.sheetChecked) checkCache();
  state.mapStep.sheetChecked = state.mapStep.active;
  // A single view (standing) costs less cell by cell than by a step's grid.
  if (!state.mapStep.scrolls || !showStepView(state.frameBuffer.get(), screenPage())) {
    layMapView(state.frameBuffer.get());
    copyPage(state.frameBuffer.get(), screenPage());
  }
  machine().waitFrames(state.walkPace);
}
