// Ten thousand steps of walking on the headless machine at the default pace,
// with the trace off: how many times faster than the window would play them
// (their frames at 70 a second against the real time taken; meant to be at
// least 3,500 times). Then a pass of a standing player beside its floor, one
// open, pread and close of the link table: meant to stay within twice it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cpu_timing.h"
#include "bench/walkworld.h"
#include "hosts/headless/headless.h"
#include "world/maploop.h"

namespace {

namespace fs = std::filesystem;

// The world in a new temporary folder.
std::string makeWorld() {
  char tmpl[] = "/tmp/rpgwalk.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  walkworld::makeWorld(dir);
  return dir;
}

// A map loop from (10, 10) on the headless machine, run to the script's end.
struct LoopRun {
  double wallSeconds, cpuSeconds;
  uint64_t frames;
};
LoopRun runLoop(const std::string& dir, const std::string& script) {
  std::vector<ScriptStep> steps;
  std::string error;
  parseScript(script, steps, error);
  HeadlessMachine m(std::move(steps), 4320000, UINT64_MAX);
  walkworld::placeInWorld(m, dir);
  auto start = std::chrono::steady_clock::now();
  double cpuStart = threadCpuSeconds();
  try {
    runMapLoop();
  } catch (const ProgramExit&) {
  }
  LoopRun run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = threadCpuSeconds() - cpuStart;
  run.frames = m.frame();
  resetProgramState();
  setMachine(nullptr);
  return run;
}

void BM_Walk10000Steps(benchmark::State& st) {
  std::string dir = makeWorld();
  double speedup = 0, frames = 0, cpuSpeedup = 0, stepUs = 1e9;
  for (auto _ : st) {
    LoopRun run = runLoop(dir, "hold Right\npasses 10000\nend\n");
    frames = static_cast<double>(run.frames);
    speedup = frames / 70.0 / run.wallSeconds;
    // Other work on the machine slows the clock on the wall, not the
    // processor time this run had.
    cpuSpeedup = std::max(cpuSpeedup, frames / 70.0 / run.cpuSeconds);
    stepUs = std::min(stepUs, run.cpuSeconds * 1e6 / 10000);
  }
  st.counters["frames"] = frames;
  st.counters["timesFasterThanPlay"] = speedup;
  st.counters["timesFasterThanPlayCpu"] = cpuSpeedup;
  st.counters["stepUs"] = stepUs;
  fs::remove_all(dir);
}
BENCHMARK(BM_Walk10000Steps)->Iterations(3)->Unit(benchmark::kMillisecond);

// Processor seconds of a map loop in which the player stands for passes
// passes (nothing held: one pass a frame, the base tile redrawn as it
// animates).
double standingSeconds(const std::string& dir, uint64_t passes) {
  return runLoop(dir, "passes " + std::to_string(passes) + "\nend\n").cpuSeconds;
}

void BM_StandingPassBesideFloor(benchmark::State& st) {
  std::string dir = makeWorld();
  std::string table = dir + "/map/rpg.lnk";
  double passNs = 0, floorNs = 0;
  for (auto _ : st) {
    // The loop's start (the map files, the first step, the fade-in) is the
    // same in both runs and drops out.
    double best = 1e9;
    for (int round = 0; round < 5; ++round)
      best = std::min(best, (standingSeconds(dir, 21000) - standingSeconds(dir, 1000)) / 20000);
    passNs = best * 1e9;
    char record[12];
    floorNs = bestNsPerCall([&] {
      int fd = open(table.c_str(), O_RDONLY | O_CLOEXEC);
      benchmark::DoNotOptimize(pread(fd, record, sizeof record, 7 + 12 * (64 * 10 + 10)));
      close(fd);
    }, 20000);
  }
  st.counters["passNs"] = passNs;
  st.counters["floorNs"] = floorNs;
  st.counters["timesFloor"] = passNs / floorNs;
  fs::remove_all(dir);
}
BENCHMARK(BM_StandingPassBesideFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
