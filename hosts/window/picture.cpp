#include "hosts/window/picture.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace {

// Two XRGB pixels mixed, weight of b in 256ths; two channels at a time.
uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Two rows mixed, two pixels at a time: each 8-bit channel times at most
// 256 stays within its 16 bits.
void blendRows(const uint32_t* a, const uint32_t* b, uint32_t* d, int n, uint32_t w) {
  constexpr uint64_t rbMask = 0x00FF00FF00FF00FFull, gMask = 0x0000FF000000FF00ull;
  constexpr uint64_t alpha = 0xFF000000FF000000ull;
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    uint64_t pa, pb;
    std::memcpy(&pa, a + x, 8);
    std::memcpy(&pb, b + x, 8);
    uint64_t rb = (((pa & rbMask) * (256 - w) + (pb & rbMask) * w) >> 8) & rbMask;
    uint64_t g = (((pa & gMask) * (256 - w) + (pb & gMask) * w) >> 8) & gMask;
    uint64_t out = alpha | rb | g;
    std::memcpy(d + x, &out, 8);
  }
  for (; x < n; ++x) d[x] = blend(a[x], b[x], w);
}

// The picture's width when every row is m pixels tall: with aspect each
// column is m / 1.2 wide on average (the nearest whole widths, mixed so
// the picture is 4:3), but never less than one pixel, so no column is lost.
int integerWidth(int m, bool aspect) {
  if (!aspect) return screenWidth * m;
  return std::max(screenWidth, (screenWidth * 5 * m + 3) / 6);  // round(320 m / 1.2)
}

}  // namespace

PictureRect placePicture(int winW, int winH, bool aspect, PixelMode mode) {
  PictureRect r;
  if (winW <= 0 || winH <= 0) return r;
  if (mode == PixelMode::integer) {
    int m = 1;
    while (screenHeight * (m + 1) <= winH && integerWidth(m + 1, aspect) <= winW) ++m;
    r.w = integerWidth(m, aspect);
    r.h = screenHeight * m;
  } else {
    int shapeH = aspect ? 240 : 200;
    if (static_cast<int64_t>(winW) * shapeH > static_cast<int64_t>(winH) * 320) {
      r.h = winH;
      r.w = static_cast<int>(static_cast<int64_t>(winH) * 320 / shapeH);
    } else {
      r.w = winW;
      r.h = static_cast<int>(static_cast<int64_t>(winW) * shapeH / 320);
    }
  }
  // A window smaller than the whole multiple shows its top left part.
  r.w = std::max(1, r.w);
  r.h = std::max(1, r.h);
  r.x = std::max(0, (winW - r.w) / 2);
  r.y = std::max(0, (winH - r.h) / 2);
  return r;
}

std::vector<AxisSample> sampleAxis(int srcSize, int dstSize, PixelMode mode) {
  std::vector<AxisSample> out(static_cast<std::size_t>(std::max(0, dstSize)));
  if (dstSize <= 0) return out;
  if (mode != PixelMode::sharp) {
    for (int i = 0; i < dstSize; ++i) {
      int s = static_cast<int>((2 * static_cast<int64_t>(i) + 1) * srcSize / (2 * dstSize));
      out[static_cast<std::size_t>(i)] = {static_cast<uint16_t>(s), 0};
    }
    return out;
  }
  if (dstSize < srcSize) {
    // Smaller than the picture: nearest, rows cannot all be shown.
    return sampleAxis(srcSize, dstSize, PixelMode::nearest);
  }
  // As if scaled up by a very large whole multiple and then averaged down to
  // the window: a window pixel lies within one source pixel, or across one
  // edge, and is then mixed by how much of it each side covers. Every
  // source pixel covers the same width, and no edge blurs over more than
  // one window pixel.
  for (int i = 0; i < dstSize; ++i) {
    int64_t start = static_cast<int64_t>(i) * srcSize, end = start + srcSize;  // in 1/dstSize
    int64_t a = start / dstSize;
    int64_t edge = (a + 1) * dstSize;
    int64_t w = end <= edge ? 0 : ((end - edge) * 256 + srcSize / 2) / srcSize;
    if (w >= 256) {
      ++a;
      w = 0;
    }
    out[static_cast<std::size_t>(i)] = {static_cast<uint16_t>(a), static_cast<uint16_t>(w)};
  }
  return out;
}

void PictureScaler::scale(const uint32_t* src, uint32_t* dst, int pitch, int winW, int winH,
                          bool aspect, PixelMode mode) {
  if (winW != winW_ || winH != winH_ || aspect != aspect_ || mode != mode_) {
    winW_ = winW;
    winH_ = winH;
    aspect_ = aspect;
    mode_ = mode;
    rect_ = placePicture(winW, winH, aspect, mode);
    columns_ = sampleAxis(screenWidth, rect_.w, mode);
    rows_ = sampleAxis(screenHeight, rect_.h, mode);
    wideRows_.assign(static_cast<std::size_t>(screenHeight) * rect_.w, 0);
  }
  const int w = rect_.w;
  for (int y = 0; y < screenHeight; ++y) {
    const uint32_t* s = src + y * screenWidth;
    uint32_t* d = wideRows_.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      AxisSample c = columns_[static_cast<std::size_t>(x)];
      d[x] = c.weight ? blend(s[c.index], s[c.index + 1], c.weight) : s[c.index];
    }
  }
  const int visibleW = std::min(w, winW - rect_.x);
  for (int y = 0; y < winH; ++y) {
    uint32_t* d = dst + static_cast<std::size_t>(y) * pitch;
    int py = y - rect_.y;
    if (py < 0 || py >= rect_.h) {
      std::fill(d, d + winW, 0xFF000000u);
      continue;
    }
    std::fill(d, d + rect_.x, 0xFF000000u);
    std::fill(d + rect_.x + visibleW, d + winW, 0xFF000000u);
    AxisSample r = rows_[static_cast<std::size_t>(py)];
    const uint32_t* a = wideRows_.data() + static_cast<std::size_t>(r.index) * w;
    if (r.weight == 0) {
      std::memcpy(d + rect_.x, a, static_cast<std::size_t>(visibleW) * 4);
    } else {
      blendRows(a, a + w, d + rect_.x, visibleW, r.weight);
    }
  }
}
