// Starting the game headless (the demo game, no script: it ends at its
// first event), beside an empty C++ program started the same way; the
// game's peak memory as a counter. The empty program maps only the C
// library (the linker leaves out the C++ one it does not use).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs path with args to its end; its peak resident memory in KiB, or -1.
long runToEnd(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss;
}

void startEmptyProgram(benchmark::State& state) {
  for (auto _ : state)
    if (runToEnd({RPG_EMPTY_PROGRAM}) < 0) return state.SkipWithError("did not run");
}
BENCHMARK(startEmptyProgram)->Unit(benchmark::kMillisecond);

void startHeadless(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) {
    peak = runToEnd({RPG_BINARY, "--headless", "--game-dir", RPG_DEMO_GAME});
    if (peak < 0) return state.SkipWithError("did not run");
  }
  state.counters["peak_KiB"] = static_cast<double>(peak);
}
BENCHMARK(startHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
