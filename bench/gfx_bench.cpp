// The graphics operations beside straightforward per-pixel versions of the
// same work; the ratio of each pair is the figure to read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/console.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "pc/romfont.h"
#include "rt/state.h"

namespace {

BareMachine& benchMachine() {
  static BareMachine m;
  setMachine(&m);
  return m;
}

std::vector<uint8_t> makeSprite(int w, int h) {
  std::vector<uint8_t> s(4 + static_cast<std::size_t>(w * h));
  s[0] = static_cast<uint8_t>(w * 8);
  s[1] = static_cast<uint8_t>((w * 8) >> 8);
  s[2] = static_cast<uint8_t>(h);
  s[3] = static_cast<uint8_t>(h >> 8);
  for (int k = 0; k < w * h; ++k) s[static_cast<std::size_t>(4 + k)] = k % 7 == 0 ? 0 : static_cast<uint8_t>(1 + k % 250);
  return s;
}

// The sprite put pixel by pixel, last pixel first, with the early stop.
void literalPut(const uint8_t* sprite, int x, int y, uint8_t* page, bool translucent) {
  int w = (sprite[0] | (sprite[1] << 8)) >> 3, h = sprite[2] | (sprite[3] << 8);
  int i = w * h - 1, c = w - 1, r = h - 1;
  while (i >= 0) {
    uint8_t s = sprite[4 + i];
    if (s != 0 && x + c >= 0 && x + c <= 319) {
      if (y + r < 0) return;
      if (y + r <= 199) {
        uint8_t& d = page[(y + r) * 320 + x + c];
        d = translucent ? static_cast<uint8_t>((s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) >> 1)) : s;
      }
    }
    --i;
    if (--c < 0) {
      c = w - 1;
      --r;
    }
  }
}

// One screen of 16 x 16 tiles (the map view's load), half cut at the edges.
template <bool fast>
void tiles(benchmark::State& st) {
  benchMachine();
  std::vector<uint8_t> tile = makeSprite(16, 16);
  std::vector<uint8_t> page(pageBytes);
  for (auto _ : st) {
    for (int ty = -1; ty < 14; ++ty)
      for (int tx = -1; tx < 21; ++tx) {
        if (fast)
          putSprite(tile.data(), tx * 16 + 8, ty * 16 + 8, page.data());
        else
          literalPut(tile.data(), tx * 16 + 8, ty * 16 + 8, page.data(), false);
      }
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
}
void BM_putSprite_tiles(benchmark::State& st) { tiles<true>(st); }
void BM_putSprite_tiles_literal(benchmark::State& st) { tiles<false>(st); }
BENCHMARK(BM_putSprite_tiles);
BENCHMARK(BM_putSprite_tiles_literal);

// The 64 x 64 minimap laid over the view.
template <bool fast>
void minimap(benchmark::State& st) {
  benchMachine();
  std::vector<uint8_t> sprite = makeSprite(64, 64);
  std::vector<uint8_t> page(pageBytes, 77);
  for (auto _ : st) {
    if (fast)
      putSpriteTranslucent(sprite.data(), 243, 13, page.data());
    else
      literalPut(sprite.data(), 243, 13, page.data(), true);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
}
void BM_putSpriteTranslucent_minimap(benchmark::State& st) { minimap<true>(st); }
void BM_putSpriteTranslucent_minimap_literal(benchmark::State& st) { minimap<false>(st); }
BENCHMARK(BM_putSpriteTranslucent_minimap);
BENCHMARK(BM_putSpriteTranslucent_minimap_literal);

void BM_copyPage(benchmark::State& st) {
  benchMachine();
  std::vector<uint8_t> from(pageBytes, 5), to(pageBytes);
  for (auto _ : st) {
    copyPage(from.data(), to.data());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_copyPage);

void BM_copyPage_perByte(benchmark::State& st) {
  benchMachine();
  std::vector<uint8_t> from(pageBytes, 5), to(pageBytes);
  for (auto _ : st) {
    const volatile uint8_t* src = from.data();
    for (int i = 0; i < pageBytes; ++i) to[static_cast<std::size_t>(i)] = src[i];
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_copyPage_perByte);

// One fade pass over the colour registers, beside the same step on an
// array in memory (what the PC's register model costs on top).
void BM_fadeStep(benchmark::State& st) {
  BareMachine& m = benchMachine();
  for (int i = 0; i < 256; ++i) {
    m.dacWriteIndex(static_cast<uint8_t>(i));
    for (int c = 0; c < 3; ++c) m.dacWrite(63);
  }
  // The work of a pass is the same whether the registers are black yet.
  for (auto _ : st) fadeDown(0);
}
BENCHMARK(BM_fadeStep);

void BM_fadeStep_array(benchmark::State& st) {
  std::array<uint8_t, 768> pal{};
  pal.fill(63);
  for (auto _ : st) {
    // The step as a flat branchless loop, which the compiler vectorizes.
    for (uint8_t& v : pal) v = static_cast<uint8_t>(v - (v != 0));
    benchmark::DoNotOptimize(pal.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_fadeStep_array);

const std::string longestText = "Begin a new journey";  // a long menu line

void BM_drawGradientText(benchmark::State& st) {
  benchMachine();
  for (auto _ : st) {
    drawGradientText(10, 100, longestText, 63, 48, 47, 32);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_drawGradientText);

// Per pixel through a checked plot, all colours worked out anew each time.
void plotChecked(int x, int y, int colour) {
  if (x >= 0 && x < 320 && y >= 0 && y < 200) machine().screen()[y * 320 + x] = static_cast<uint8_t>(colour);
}

void BM_drawGradientText_perPixel(benchmark::State& st) {
  benchMachine();
  for (auto _ : st) {
    for (std::size_t k = 0; k < longestText.size(); ++k) {
      int X = 10 + 8 * static_cast<int>(k + 1);
      for (int j = 0; j < 8; ++j) {
        int g = romFont8x8[static_cast<unsigned char>(longestText[k]) * 8 + j];
        for (int b = 7; b >= 1; --b)
          if (g & (1 << b)) {
            plotChecked(X - b + 1, 100 + j + 1, (j * 32 + (7 - j) * 47) / 7);
            plotChecked(X - b, 100 + j, (j * 48 + (7 - j) * 63) / 7);
          }
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_drawGradientText_perPixel);

}  // namespace
