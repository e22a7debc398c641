// A sibling program's round trip (draw one row, wait for the retrace) over
// the channel, beside the same operations called directly in one process.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/bare_machine.h"

namespace {

constexpr int passes = 10000;

void rowAndRetraceDirect(benchmark::State& state) {
  BareMachine m;
  for (auto _ : state) {
    for (int i = 0; i < passes; ++i) {
      std::memset(m.screen() + (i % 200) * 320, i & 255, 320);
      m.noteDrawn();
      m.waitInRetrace();
    }
    benchmark::DoNotOptimize(m.screen()[0]);
  }
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(rowAndRetraceDirect)->Unit(benchmark::kMillisecond);

// The whole program: start, attach, 10,000 passes, end.
void rowAndRetraceSibling(benchmark::State& state) {
  BareMachine m;
  uint64_t frames = 0;
  for (auto _ : state) {
    uint64_t before = m.frame();
    if (!m.runProcess({RPG_ROWLOOP, std::to_string(passes)}, "")) state.SkipWithError("not started");
    frames = m.frame() - before;
  }
  if (frames != passes) state.SkipWithError("the program did not attach");
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(rowAndRetraceSibling)->Unit(benchmark::kMillisecond);

}  // namespace
