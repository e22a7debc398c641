/*
 * Waits a random time drawn from a seeded generator, signals a running game and reaps it through
 * waitRun.
 */
#include "tests/support/kills.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "tests/support/process.h"

std::string scratchBase() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

// The bounds are in microseconds: a run of 1000 gives waits from 0 to 1251.
RandomKills::RandomKills(unsigned seed, std::chrono::steady_clock::duration runTime, std::vector<int> signals)
    : random_(seed),
      moment_(0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 5 / 4 + 1),
      signals_(std::move(signals)),
      which_(0, signals_.size() - 1) {}

void RandomKills::kill(pid_t pid) {
  // A wait of 2500000 becomes 2 s and 500000000 ns.
  long long wait = moment_(random_);
  timespec pause{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
  nanosleep(&pause, nullptr);
  ::kill(pid, signals_[which_(random_)]);
  waitRun(pid);
}
