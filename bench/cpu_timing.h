// Timing for the benchmarks that set an operation beside its floor in one
// run: thread CPU time, so that other work on the machine counts for
// neither, and the best of several rounds, so that a disturbed round does
// not decide.
#pragma once

#include <time.h>

#include <algorithm>
#include <limits>

inline double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Nanoseconds a call of f takes: the best of rounds rounds of calls calls.
template <typename F>
double bestNsPerCall(F f, int calls, int rounds = 7) {
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < rounds; ++r) {
    double start = threadCpuSeconds();
    for (int i = 0; i < calls; ++i) f();
    best = std::min(best, (threadCpuSeconds() - start) * 1e9 / calls);
  }
  return best;
}
