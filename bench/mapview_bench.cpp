// The map view drawn the fast way beside the literal pixel-by-pixel way, on
// a full screen of tiles with clear pixels. The ratio of the two is the
// figure to read: the fast one is meant to be at least ten times quicker.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/console.h"
#include "machine/bare_machine.h"
#include "machine/machine.h"
#include "rt/state.h"
#include "world/mapfiles.h"
#include "world/mapview.h"
#include "tests/support/mapview_reference.h"

namespace {

void setUpWorld(BareMachine& m) {
  setMachine(&m);
  resetProgramState();
  m.walkPace = 0;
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

}  // namespace
