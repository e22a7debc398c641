// A sibling program's round trip (draw one row, wait for the retrace) in
// the block's slot, beside the same operations called directly in one
// process and beside its floor: a futex ping-pong between two processes.
#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "hosts/bare_machine.h"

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
    if (!m.runProgram({.file = RPG_ROWLOOP, .arguments = {std::to_string(passes)}}))
      state.SkipWithError("not started");
    frames = m.frame() - before;
  }
  if (frames != passes) state.SkipWithError("the program did not attach");
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(rowAndRetraceSibling)->Unit(benchmark::kMillisecond);

// The floor of a round trip between two processes: a futex ping-pong over
// shared memory, as many passes as the sibling's, in the same run.
void futexPingPong(benchmark::State& state) {
  constexpr uint32_t rounds = passes;
  auto* word = static_cast<std::atomic<uint32_t>*>(
      mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (word == MAP_FAILED) return state.SkipWithError("no shared memory");
  auto wait = [&](uint32_t until) {
    for (uint32_t v; (v = word->load()) != until;)
      syscall(SYS_futex, word, FUTEX_WAIT, v, nullptr, nullptr, 0);
  };
  auto set = [&](uint32_t v) {
    word->store(v);
    syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  };
  for (auto _ : state) {
    word->store(0);
    pid_t child = fork();
    if (child == 0) {
      // Answers each odd value with the next even one.
      for (uint32_t i = 0; i < rounds; ++i) {
        wait(2 * i + 1);
        set(2 * i + 2);
      }
      _exit(0);
    }
    for (uint32_t i = 0; i < rounds; ++i) {
      set(2 * i + 1);
      wait(2 * i + 2);
    }
    waitpid(child, nullptr, 0);
  }
  munmap(word, sizeof(std::atomic<uint32_t>));
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(futexPingPong)->Unit(benchmark::kMillisecond);

}  // namespace
