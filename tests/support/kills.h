// Test support: runs of the game that save, killed at random moments.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

// A new game, no intro, then the status key held: the start copies the new
// record into "saves\p1.nfo" and marks the intro seen in it, and every pass
// of the map rewrites "temp.loc".
inline const char* const savingScript =
    "type Enter\n"
    "type Enter\n"
    "type n\n"
    "hold Esc\n"
    "passes 4\n"
    "end\n";

// A folder in memory where there is one: there a flush to the disk costs
// nothing, and the runs are short enough for many kills.
std::string scratchBase();

// Kills at moments spread over a whole run (a quarter longer than the
// ordinary one took), by the three signals that end a program from
// outside, SIGKILL half the time, or by those given, one picked at random
// each time. The same seed gives the same kills.
class RandomKills {
 public:
  RandomKills(unsigned seed, std::chrono::steady_clock::duration runTime,
              std::vector<int> signals = {SIGKILL, SIGKILL, SIGTERM, SIGINT});
  // Lets the run go on for a random moment, signals it and waits for it
  // (waitRun).
  void kill(pid_t pid);

 private:
  std::mt19937 random_;
  std::uniform_int_distribution<long long> moment_;
  std::vector<int> signals_;
  std::uniform_int_distribution<std::size_t> which_;
};
