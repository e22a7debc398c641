// The map view drawn the fast way beside the literal pixel-by-pixel way, on
// a full screen of tiles with clear pixels. The ratio of the two is the
// figure to read: the fast one is meant to be at least ten times quicker.
// Then drawMapView beside its floor, the least the picture can cost: meant
// to stay within 1.2 times it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/cpu_timing.h"

#include "gfx/console.h"
#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "world/cells.h"
#include "world/mapfiles.h"
#include "world/mapview.h"
#include "tests/support/mapview_reference.h"

namespace {

void setUpWorld(BareMachine& m) {
  setMachine(&m);
  resetProgramState();
  state.walkPace = 0;
  allocateFrameBuffer();
  for (int n = 0; n < 64; ++n) {
    uint8_t* s = state.tileSheet.data() + 264 * n;
    s[0] = 128;
    s[1] = 0;
    s[2] = 16;
    s[3] = 0;
    for (int k = 0; k < 256; ++k)
      s[4 + k] = ((k + n) % 5 == 0) ? 0 : static_cast<uint8_t>(1 + (n * 31 + k) % 250);
  }
  // Every cell carries a map tile over the base.
  for (int k = 0; k < 4096; ++k) state.tileMap[k] = static_cast<int16_t>(11 + k % 53);
  buildMinimap();
  state.playerX = 20;
  state.playerY = 30;
  state.facing = 1;
}

void BM_MapViewFast(benchmark::State& st) {
  BareMachine m;
  setUpWorld(m);
  int16_t offsets[] = {16, 12, 8, 4, 0};
  int k = 0;
  for (auto _ : st) {
    state.scrollX = offsets[k++ % 5];
    drawMapView();
    benchmark::DoNotOptimize(m.screen()[0]);
  }
  setMachine(nullptr);
}
BENCHMARK(BM_MapViewFast);

// The same picture the literal way, with the same flush and page copy.
void BM_MapViewLiteral(benchmark::State& st) {
  BareMachine m;
  setUpWorld(m);
  int16_t offsets[] = {16, 12, 8, 4, 0};
  int k = 0;
  for (auto _ : st) {
    state.scrollX = offsets[k++ % 5];
    flushKeyboard();
    composeMapViewReference(state.frameBuffer.get());
    copyPage(state.frameBuffer.get(), screenPage());
    benchmark::DoNotOptimize(m.screen()[0]);
  }
  setMachine(nullptr);
}
BENCHMARK(BM_MapViewLiteral);

// The floor: the view's work written as plainly as it can be, with the
// cells' pictures made beforehand: each cell's 16 rows copied (cut at the
// screen's edges, no clear pixels kept), the minimap mixed pixel by pixel,
// the page copied to the screen.
struct Floor {
  std::vector<uint8_t> cellPictures;  // 64 cell values x 256 pixels, for one base frame
  void make(int frame) {
    cellPictures.assign(64 * 256, 0);
    const uint8_t* base = tileSprite(frame) + 4;
    for (int t = 0; t < 64; ++t) {
      const uint8_t* top = t > lastFigureTile ? tileSprite(t) + 4 : nullptr;
      for (int k = 0; k < 256; ++k)
        cellPictures[t * 256 + k] = top && top[k] ? top[k] : base[k];
    }
  }
  void draw(uint8_t* page, uint8_t* screen) const {
    for (int i = -1; i <= 20; ++i) {
      int sx = 16 * i + state.scrollX;
      int c0 = std::max(0, -sx), c1 = std::min(16, screenWidth - sx);
      if (c0 >= c1) continue;
      for (int j = -1; j <= 13; ++j) {
        int sy = 16 * j + state.scrollY;
        int t = state.tileMap[64 * wrapCell(state.playerY - 7 + j) + wrapCell(state.playerX - 9 + i)];
        const uint8_t* picture = cellPictures.data() + 256 * (t & 63);
        int r0 = std::max(0, -sy), r1 = std::min(16, screenHeight - sy);
        if (c0 == 0 && c1 == 16) {
          for (int r = r0; r < r1; ++r)
            std::memcpy(page + (sy + r) * screenWidth + sx, picture + r * 16, 16);
        } else {
          for (int r = r0; r < r1; ++r)
            std::memcpy(page + (sy + r) * screenWidth + sx + c0, picture + r * 16 + c0,
                        static_cast<std::size_t>(c1 - c0));
        }
      }
    }
    const uint8_t* mini = state.minimapSprite.data() + 4;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t s = mini[y * 64 + x];
        uint8_t& d = page[(13 + y) * screenWidth + 243 + x];
        d = s ? static_cast<uint8_t>((s & 0xE0) | (((s & 0x1F) + (d & 0x1F)) >> 1)) : d;
      }
    std::memcpy(screen, page, pageBytes);
  }
};

void BM_DrawMapViewBesideFloor(benchmark::State& st) {
  BareMachine m;
  setUpWorld(m);
  Floor floor;
  floor.make(0);
  int16_t offsets[] = {16, 12, 8, 4, 0};
  int k = 0, f = 0;
  double viewNs = 0, floorNs = 0;
  for (auto _ : st) {
    viewNs = bestNsPerCall([&] {
      state.scrollX = offsets[k++ % 5];
      drawMapView();
      benchmark::DoNotOptimize(m.screen()[0]);
    }, 2000);
    floorNs = bestNsPerCall([&] {
      state.scrollX = offsets[f++ % 5];
      floor.draw(state.frameBuffer.get(), m.screen());
      benchmark::DoNotOptimize(m.screen()[0]);
    }, 2000);
  }
  st.counters["viewNs"] = viewNs;
  st.counters["floorNs"] = floorNs;
  st.counters["timesFloor"] = viewNs / floorNs;
  setMachine(nullptr);
}
BENCHMARK(BM_DrawMapViewBesideFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
