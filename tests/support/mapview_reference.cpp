/*
 * Draws the map view one pixel at a time from the global state. Layers go from back to front:
 * ground and map tiles, the player's figure, the translucent minimap, its frame, and last the
 * player's dot, so their order decides what stays visible. Tiles, figure and minimap share
 * putLiteral, which clips them at the page edges.
 */
#include "tests/support/mapview_reference.h"

#include <algorithm>
#include <cstddef>

#include "rt/state.h"
#include "world/cells.h"

namespace {

int word(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The pixels are visited from the last to the first; avail bounds what may
// be read of the sprite (header included).
template <bool translucent>
void putLiteral(const uint8_t* sprite, std::size_t avail, int x, int y, uint8_t* page) {
  if (avail < 4) return;
  long w = word(sprite) >> 3, h = word(sprite + 2);
  // A sprite cut short is drawn as far as its bytes go. A zero width or height gives a count of 0
  // and returns before the division by w.
  long count = std::min<long>(w * h, static_cast<long>(avail) - 4);
  if (count <= 0) return;
  long i = count - 1;
  long c = i % w, r = i / w;
  for (;;) {
    uint8_t s = sprite[4 + i];
    if (s != 0 && x + c >= 0 && x + c <= 319) {
      // Rows only decrease from here, so the remaining pixels are all above the page.
      if (y + r < 0) return;
      if (y + r <= 199) {
        uint8_t& d = page[(y + r) * 320 + (x + c)];
        // Keeps the sprite's upper three bits and averages the lower five with the page: 0x4A over
        // 0x94 gives 0x40 | (10 + 20) / 2 = 0x4F.
        if (translucent)
          d = static_cast<uint8_t>((s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) / 2));
        else
          d = s;
      }
    }
    if (--i < 0) return;
    if (--c < 0) {
      c = w - 1;
      --r;
    }
  }
}

// Does not clip; callers must stay on the page.
void plot(uint8_t* page, int x, int y, int colour) {
  page[y * 320 + x] = static_cast<uint8_t>(colour);
}

// The three rings, run by run as the frame is laid out.
void bevelLiteral(uint8_t* page, int x1, int y1, int x2, int y2, int c1, int c2, int c3) {
  for (int x = x1; x <= x2; ++x) plot(page, x, y1, c1);
  for (int y = y1 + 1; y <= y2 - 1; ++y) plot(page, x1, y, c1);
  for (int y = y1 + 1; y <= y2 - 1; ++y) plot(page, x2, y, c3);
  for (int x = x1; x <= x2; ++x) plot(page, x, y2, c3);
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    plot(page, x, y1 + 1, c2);
    plot(page, x, y2 - 1, c2);
  }
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    plot(page, x1 + 1, y, c2);
    plot(page, x2 - 1, y, c2);
  }
  for (int x = x1 + 3; x <= x2 - 3; ++x) plot(page, x, y1 + 2, c3);
  for (int y = y1 + 2; y <= y2 - 3; ++y) plot(page, x1 + 2, y, c3);
  for (int y = y1 + 2; y <= y2 - 2; ++y) plot(page, x2 - 2, y, c1);
  for (int x = x1 + 2; x <= x2 - 2; ++x) plot(page, x, y2 - 2, c1);
}

void putTile(int n, int x, int y, uint8_t* page) {
  if (n < 0 || n > 63) return;
  putLiteral<false>(tileSprite(n), tileSlotBytes, x, y, page);
}

}  // namespace

void composeMapViewReference(uint8_t* page) {
  // One extra column and row on each side of the page fill the gaps that scrolling by up to 16
  // pixels opens.
  for (int i = -1; i <= 20; ++i) {
    for (int j = -1; j <= 13; ++j) {
      int sx = 16 * i + state.scrollX, sy = 16 * j + state.scrollY;
      // The animated ground goes under every cell and shows through a tile's zero pixels; cells of
      // 10 or less show nothing else.
      putTile(state.animFrame, sx, sy, page);
      int t = cellAt(state.playerX - 9 + i, state.playerY - 7 + j);
      if (t > 10 && t <= 63) putTile(t, sx, sy, page);
    }
  }
  int figure = (state.scrollX == 0 && state.scrollY == 0) ? state.facing + 6 : state.facing + 2;
  // The player's cell (i = 9, j = 7) starts at (144, 112) when unscrolled; the figure stands 1
  // right and 8 up from there and does not move with the scroll.
  putTile(figure, 145, 104, page);
  putLiteral<true>(state.minimapSprite.data(), state.minimapSprite.size(), 243, 13, page);
  // The frame is three pixels thick, leaving 243 to 306 free, 64 pixels each way.
  bevelLiteral(page, 240, 10, 309, 79, 31, 21, 11);
  plot(page, 243 + wrapCell(state.playerX), 13 + wrapCell(state.playerY), 31);
}
