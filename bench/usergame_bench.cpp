// The player's folder's first start for a game of 10,000 saves, beside its
// floor: the same game copied by cp -a and flushed by one sync -f. Both
// write in /var/tmp, a disk as a player's home is, where a flush costs
// what it costs there.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/files/usergame.h"

namespace {

namespace fs = std::filesystem;

constexpr int saveCount = 10000;

// A scratch folder with the game in it, removed at the end of the program.
class Scratch {
 public:
  Scratch() {
    char name[] = "/var/tmp/rpg-bench.XXXXXX";
    if (::mkdtemp(name)) dir_ = name;
    if (dir_.empty()) return;
    game_ = dir_ + "/game";
    fs::create_directories(game_ + "/saves");
    fs::create_directories(game_ + "/map");
    std::ofstream(game_ + "/map/rpg.map") << "the map";
    for (int i = 0; i < saveCount; ++i) {
      // A record's size: 20 short lines.
      std::ofstream save(game_ + "/saves/" + std::to_string(i) + ".sav");
      for (int line = 0; line < 20; ++line) save << "line " << line << " of save " << i << "\r\n";
    }
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool ready() const { return !dir_.empty(); }
  const std::string& game() const { return game_; }
  std::string operator/(const std::string& rel) const { return dir_ + "/" + rel; }

 private:
  std::string dir_, game_;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void firstStartOfThePlayersFolder(benchmark::State& state) {
  if (!scratch().ready()) return state.SkipWithError("no scratch folder in /var/tmp");
  const std::string mirror = scratch() / "player/rpg/saves/game";
  const InPlaceFiles inPlace{{"temp.loc"}, {"saves"}};
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(scratch() / "player");
    state.ResumeTiming();
    UniqueFd lock;
    std::string error;
    if (refreshUserGame({scratch().game()}, mirror, "game", inPlace, lock, error) !=
        UserGameResult::ready)
      return state.SkipWithError(error.c_str());
  }
  state.counters["saves"] = saveCount;
}
BENCHMARK(firstStartOfThePlayersFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void copiedByCpAndSynced(benchmark::State& state) {
  if (!scratch().ready()) return state.SkipWithError("no scratch folder in /var/tmp");
  const std::string copy = scratch() / "copy";
  const std::string command = "cp -a '" + scratch().game() + "' '" + copy + "' && sync -f '" + copy + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copy);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("cp -a or sync -f failed");
  }
  state.counters["saves"] = saveCount;
}
BENCHMARK(copiedByCpAndSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
