/*
 * Draws lines, frames, boxes and circles as bytes of a 320 x 200 page, one byte per pixel, and
 * copies rectangles between the screen and sprite blocks. The shapes reduce to row runs, column
 * runs or single plots, and those three do the cutting at the page edges, so shapes may reach off
 * the page. Block copies are not cut: a rectangle that leaves the screen ends in a fatal error
 * before a byte is copied. The bevel frame and drawHLine write to the page they are given, the
 * rest to the machine's screen.
 */
#include "gfx/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/machine.h"
#include "rt/errors.h"

namespace {

constexpr const char* shapesModule = "SHAPES";

// Keeps the low byte only, so colour 256 becomes 0 and -1 becomes 255. getBlock also splits its
// header words with it.
inline uint8_t low(int colour) { return static_cast<uint8_t>(colour & 0xFF); }

inline bool onScreen(long long x, long long y) {
  return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
}

inline void plot(uint8_t* page, long long x, long long y, uint8_t colour) {
  if (onScreen(x, y)) page[y * screenWidth + x] = colour;
}

// Columns a..b of row y (a <= b), cut to the page.
void rowRun(uint8_t* page, long long a, long long b, long long y, uint8_t colour) {
  if (y < 0 || y >= screenHeight) return;
  a = std::max<long long>(a, 0);
  b = std::min<long long>(b, screenWidth - 1);
  // A run wholly beside the page ends up reversed: 330..340 becomes 330..319. Without this return
  // its negative length would turn into a huge size for memset.
  if (a > b) return;
  std::memset(page + y * screenWidth + a, colour, static_cast<std::size_t>(b - a + 1));
}

// Rows a..b of column x (a <= b), cut to the page.
void columnRun(uint8_t* page, long long x, long long a, long long b, uint8_t colour) {
  if (x < 0 || x >= screenWidth) return;
  a = std::max<long long>(a, 0);
  b = std::min<long long>(b, screenHeight - 1);
  for (long long y = a; y <= b; ++y) page[y * screenWidth + x] = colour;
}

// Does not return, so the code after a check can rely on the arguments it passed.
[[noreturn]] void illegalCall(const char* operation, unsigned location, std::string reason) {
  fatalError(ErrorKind::illegalFunctionCall, shapesModule, location, operation, {},
             std::move(reason));
}

}  // namespace

void drawBevelFrame(uint8_t* page, int x1, int y1, int x2, int y2, int colour1, int colour2,
                    int colour3) {
  machine().noteDrawn();
  // Widened so that the insets below, such as l + 3 or b - 3, cannot overflow an int.
  const long long l = x1, t = y1, r = x2, b = y2;
  const uint8_t c1 = low(colour1), c2 = low(colour2), c3 = low(colour3);
  // Outer ring: light top and left, dark bottom and right.
  rowRun(page, l, r, t, c1);
  // The side columns leave out the top and bottom rows, so both top corners keep colour1 and both
  // bottom corners colour3.
  columnRun(page, l, t + 1, b - 1, c1);
  columnRun(page, r, t + 1, b - 1, c3);
  rowRun(page, l, r, b, c3);
  // Middle ring.
  rowRun(page, l + 1, r - 1, t + 1, c2);
  rowRun(page, l + 1, r - 1, b - 1, c2);
  columnRun(page, l + 1, t + 1, b - 1, c2);
  columnRun(page, r - 1, t + 1, b - 1, c2);
  // Inner ring, the other way round.
  rowRun(page, l + 3, r - 3, t + 2, c3);
  // For a frame from 0,0 to 9,9 this column covers rows 2 to 6 and the next one rows 2 to 7, so
  // the bottom left and top right corners of this ring take colour1.
  columnRun(page, l + 2, t + 2, b - 3, c3);
  columnRun(page, r - 2, t + 2, b - 2, c1);
  rowRun(page, l + 2, r - 2, b - 2, c1);
}

void drawHLine(uint8_t* page, int x1, int x2, int y, int colour) {
  machine().noteDrawn();
  // Columns x1..x2; with x1 beyond x2 only x1 is considered.
  rowRun(page, x1, std::max(x1, x2), y, low(colour));
}

void drawLine(int x1, int y1, int x2, int y2, int colour) {
  Machine& m = machine();
  m.noteDrawn();
  uint8_t* screen = m.screen();
  const uint8_t c = low(colour);
  // A single point also leaves here, so major is at least 1 below and the division by it is sound.
  if (y1 == y2) {
    rowRun(screen, std::min(x1, x2), std::max(x1, x2), y1, c);
    return;
  }
  if (x1 == x2) {
    columnRun(screen, x1, std::min(y1, y2), std::max(y1, y2), c);
    return;
  }
  // Bresenham's line in closed form: step k along the major axis has the
  // minor offset round(k * minor / major), halves up. Only the steps whose
  // major coordinate is on the screen are visited, so far ends cost nothing.
  const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
  const long long adx = std::llabs(dx), ady = std::llabs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const long long start = xMajor ? x1 : y1;
  const int step = xMajor ? sx : sy;
  const long long limit = xMajor ? screenWidth : screenHeight;
  // k such that 0 <= start + step * k < limit, within 0..major.
  long long kFrom, kTo;
  // From -10 going right over 400 steps, k runs from 10 to 329; from 330 going left it starts at
  // 11. A line wholly outside gives kFrom above kTo and no steps.
  if (step > 0) {
    kFrom = std::max<long long>(0, -start);
    kTo = std::min<long long>(major, limit - 1 - start);
  } else {
    kFrom = std::max<long long>(0, start - (limit - 1));
    kTo = std::min<long long>(major, start);
  }
  // With dx 5 and dy 2 the offsets for k 0 to 5 are 0, 0, 1, 1, 2, 2. Halves round away from the
  // first end, so swapping the ends can move a pixel: 0,0 to 2,1 passes 1,1, but the way back
  // passes 1,0. The minor coordinate is not limited here; plot checks it.
  for (long long k = kFrom; k <= kTo; ++k) {
    // Far ends make 2 * k * minor wider than 64 bits.
    const long long offset =
        static_cast<long long>((2 * static_cast<__int128>(k) * minor + major) / (2 * static_cast<__int128>(major)));
    const long long along = start + step * k;
    if (xMajor)
      plot(screen, along, y1 + sy * offset, c);
    else
      plot(screen, x1 + sx * offset, along, c);
  }
}

void drawBox(int x1, int y1, int x2, int y2, int colour) {
  Machine& m = machine();
  m.noteDrawn();
  uint8_t* screen = m.screen();
  const uint8_t c = low(colour);
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  rowRun(screen, left, right, top, c);
  rowRun(screen, left, right, bottom, c);
  columnRun(screen, left, top, bottom, c);
  columnRun(screen, right, top, bottom, c);
}

void fillBox(int x1, int y1, int x2, int y2, int colour) {
  Machine& m = machine();
  m.noteDrawn();
  uint8_t* screen = m.screen();
  const uint8_t c = low(colour);
  // Rows are cut before the loop so that a far-reaching box costs at most 200 runs.
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), screenHeight - 1);
  for (int y = top; y <= bottom; ++y) rowRun(screen, std::min(x1, x2), std::max(x1, x2), y, c);
}

void drawCircle(int cx, int cy, int r, int colour) {
  if (r < 0) illegalCall("drawCircle", 0x0401, "negative radius " + std::to_string(r));
  if (r > 32767) {
    fatalError(ErrorKind::overflow, shapesModule, 0x0402, "drawCircle", {},
               "radius " + std::to_string(r) + " above 32767");
  }
  Machine& m = machine();
  m.noteDrawn();
  uint8_t* screen = m.screen();
  const uint8_t c = low(colour);
  // Vertical offsets scaled by the mode's aspect, 213/256, rounded.
  auto s = [](long long v) { return (213 * v + 128) / 256; };
  const long long x0 = cx, y0 = cy;
  // X and Y walk one eighth of the circle, mirrored into eight points, and the sign of d tells
  // when Y steps in. Radius 3 visits (0,3), (1,3) and (2,2).
  long long X = 0, Y = r, d = 1 - static_cast<long long>(r);
  for (;;) {
    const long long sX = s(X), sY = s(Y);
    plot(screen, x0 + Y, y0 - sX, c);
    plot(screen, x0 - X, y0 - sY, c);
    plot(screen, x0 - Y, y0 + sX, c);
    plot(screen, x0 + X, y0 + sY, c);
    plot(screen, x0 + X, y0 - sY, c);
    plot(screen, x0 - Y, y0 - sX, c);
    plot(screen, x0 - X, y0 + sY, c);
    plot(screen, x0 + Y, y0 + sX, c);
    // Tested after plotting, so the last point is drawn and radius 0 still gives one pixel.
    if (X >= Y) break;
    if (d >= 0) {
      // Both updates of d use the coordinate from before its own step, so neither pair of lines
      // can be swapped.
      d = d - 2 * Y + 2;
      Y = Y - 1;
    }
    d = d + 2 * X + 3;
    X = X + 1;
  }
}

void getBlock(int x1, int y1, int x2, int y2, uint8_t* block, std::size_t blockSize) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!onScreen(left, top) || !onScreen(right, bottom))
    illegalCall("getBlock", 0x0501, "rectangle reaches off the screen");
  const int w = right - left + 1, h = bottom - top + 1;
  const std::size_t needed = 4 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (blockSize < needed)
    illegalCall("getBlock", 0x0502,
                "block of " + std::to_string(blockSize) + " bytes, " + std::to_string(needed) +
                    " needed");
  const uint8_t* screen = machine().screen();
  // The width is stored times 8, low byte first: 320 columns give 2560, bytes 0 and 10. putBlock
  // shifts it back by 3.
  const int word0 = w * 8;
  block[0] = low(word0);
  block[1] = low(word0 >> 8);
  block[2] = low(h);
  block[3] = low(h >> 8);
  for (int r = 0; r < h; ++r)
    std::memcpy(block + 4 + static_cast<std::size_t>(r) * w, screen + (top + r) * screenWidth + left,
                static_cast<std::size_t>(w));
}

// The size comes from the sprite's header alone, so the caller must supply 4 + w * h readable
// bytes. Zero pixels are copied too, unlike in putSprite.
void putBlock(int x, int y, const uint8_t* sprite) {
  const int w = (sprite[0] | (sprite[1] << 8)) >> 3;
  const int h = sprite[2] | (sprite[3] << 8);
  // The whole sprite must lie on the screen.
  if (x < 0 || y < 0 || static_cast<long long>(x) + w > screenWidth ||
      static_cast<long long>(y) + h > screenHeight)
    illegalCall("putBlock", 0x0601, "sprite reaches off the screen");
  Machine& m = machine();
  m.noteDrawn();
  uint8_t* screen = m.screen();
  for (int r = 0; r < h; ++r)
    std::memcpy(screen + (y + r) * screenWidth + x, sprite + 4 + static_cast<std::size_t>(r) * w,
                static_cast<std::size_t>(w));
}
