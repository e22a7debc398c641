#include "gfx/sprites.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pc/machine.h"

// Every non-zero sprite pixel that falls on the 320 x 200 page is written and
// nothing else: the page is cut to the visible rows and the visible column
// span once, and each row is laid eight pixels at a time.

namespace {

constexpr uint64_t lows7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t highs = 0x8080808080808080ULL;

inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// 0xFF in every byte of v that is not zero, 0x00 elsewhere.
inline uint64_t nonZeroMask(uint64_t v) {
  uint64_t top = (((v & lows7) + lows7) | v) & highs;
  return (top >> 7) * 0xFF;
}

// The band of s and the mean of the two shades, in all eight bytes at once:
// shades are 5 bits, so their sums never carry into the next byte.
inline uint64_t mix8(uint64_t s, uint64_t d) {
  constexpr uint64_t shades = 0x1F1F1F1F1F1F1F1FULL;
  constexpr uint64_t bands = 0xE0E0E0E0E0E0E0E0ULL;
  return (s & bands) | ((((s & shades) + (d & shades)) >> 1) & shades);
}

inline uint8_t mix1(uint8_t s, uint8_t d) {
  return static_cast<uint8_t>((s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) >> 1));
}

struct Span {
  int firstRow, lastRow;  // sprite rows on the page
  int firstCol, count;    // sprite columns on the page
  int width;
};

// False when nothing of the sprite is on the page.
bool visibleSpan(const uint8_t* sprite, int x, int y, Span& span) {
  const int w = (sprite[0] | (sprite[1] << 8)) >> 3;
  const int h = sprite[2] | (sprite[3] << 8);
  if (w == 0 || h == 0) return false;
  // In 64 bits: x + w cannot overflow for any int position.
  const long long left = std::max<long long>(0, -static_cast<long long>(x));
  const long long right = std::min<long long>(w, static_cast<long long>(screenWidth) - x);
  const long long top = std::max<long long>(0, -static_cast<long long>(y));
  const long long bottom = std::min<long long>(h, static_cast<long long>(screenHeight) - y);
  if (left >= right || top >= bottom) return false;
  span = {static_cast<int>(top), static_cast<int>(bottom) - 1, static_cast<int>(left),
          static_cast<int>(right - left), w};
  return true;
}

// avail: the bytes the sprite has to itself, header included; pixels that
// the header claims beyond them are not drawn.
template <bool translucent>
void putRows(const uint8_t* sprite, std::size_t avail, int x, int y, uint8_t* page) {
  machine().noteDrawn();
  Span span;
  if (avail < 4 || !visibleSpan(sprite, x, y, span)) return;
  const std::size_t pixels = avail - 4;
  for (int r = span.firstRow; r <= span.lastRow; ++r) {
    const std::size_t rowStart = static_cast<std::size_t>(r) * span.width;
    if (rowStart + span.firstCol >= pixels) break;
    const int count =
        static_cast<int>(std::min<std::size_t>(span.count, pixels - rowStart - span.firstCol));
    const uint8_t* src = sprite + 4 + rowStart + span.firstCol;
    uint8_t* dst = page + (y + r) * screenWidth + (x + span.firstCol);
    int c = 0;
    for (; c + 8 <= count; c += 8) {
      const uint64_t s = load8(src + c);
      if (s == 0) continue;
      const uint64_t d = load8(dst + c);
      const uint64_t mask = nonZeroMask(s);
      const uint64_t drawn = translucent ? mix8(s, d) : s;
      store8(dst + c, (drawn & mask) | (d & ~mask));
    }
    for (; c < count; ++c) {
      const uint8_t s = src[c];
      if (s) dst[c] = translucent ? mix1(s, dst[c]) : s;
    }
  }
}

}  // namespace

void putSprite(const uint8_t* sprite, int x, int y, uint8_t* page) {
  putRows<false>(sprite, SIZE_MAX, x, y, page);
}

void putSpriteTranslucent(const uint8_t* sprite, int x, int y, uint8_t* page) {
  putRows<true>(sprite, SIZE_MAX, x, y, page);
}

void putSpriteWithin(const uint8_t* sprite, std::size_t avail, int x, int y, uint8_t* page) {
  putRows<false>(sprite, avail, x, y, page);
}

void putSpriteTranslucentWithin(const uint8_t* sprite, std::size_t avail, int x, int y,
                                uint8_t* page) {
  putRows<true>(sprite, avail, x, y, page);
}
