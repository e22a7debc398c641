// Killed at any moment, the program leaves every file it rewrites whole,
// and after one ordinary run nothing of its own beside them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/gamedir.h"
#include "tests/support/kills.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

pid_t startRun(const std::string& game, const std::string& scriptPath) {
  pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so that what it started goes with it.
    setpgid(0, 0);
    unsetenv("COMSPEC");
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(game.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(RPG_BINARY, RPG_BINARY, "--headless", "--game-dir", game.c_str(), "--script",
          scriptPath.c_str(), "--pace", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Every file below dir, hidden ones included, with its contents.
std::map<std::string, Bytes> tree(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = readFile(e.path());
  return files;
}

std::vector<std::string> names(const std::map<std::string, Bytes>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.first);
  return out;
}

std::optional<Bytes> contents(const std::string& path) {
  if (!fileExists(path)) return std::nullopt;
  return readFile(path);
}

TEST(Kills, LeaveTheRewrittenFilesWholeAndNothingAfterTheNextRun) {
  TempDir scratch(scratchBase());
  const std::string scriptPath = scratch / "kill.script";
  // Its status program answers nothing, so the player stays on the map.
  writeFile(scratch.path(), "kill.script", savingScript);

  // An ordinary run gives the files as they must end up.
  const std::string reference = scratch / "reference";
  writeMinimalGame(reference);
  for (const char* p : {"cinema", "fight", "villages", "stats"}) fs::remove(fs::path(reference) / p);
  writeProgram(reference, "stats", "exit 0");
  const std::map<std::string, Bytes> before = tree(reference);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitRun(startRun(reference, scriptPath)), 0);
  const auto runTime = std::chrono::steady_clock::now() - started;
  const std::map<std::string, Bytes> after = tree(reference);
  ASSERT_TRUE(after.count("saves/p1.nfo") && after.count("temp.loc"));
  // What "saves\p1.nfo" may hold at any moment: nothing yet, the copy of the
  // new record, or the record with the intro marked seen.
  const std::set<std::optional<Bytes>> wholeRecords = {
      std::nullopt, before.at("saves/start.nfo"), after.at("saves/p1.nfo")};
  ASSERT_NE(before.at("saves/start.nfo"), after.at("saves/p1.nfo"));
  const std::set<std::optional<Bytes>> wholeHandOffs = {std::nullopt, after.at("temp.loc")};

  const std::string game = scratch / "game";
  fs::copy(reference, game, fs::copy_options::recursive);
  fs::remove(fs::path(game) / "saves/p1.nfo");
  fs::remove(fs::path(game) / "temp.loc");
  ASSERT_TRUE(tree(game) == before);

  // Kills at moments spread over a whole run, by the three signals that end
  // a program from outside.
  RandomKills killer(20261222, runTime);
  constexpr int kills = 200;
  for (int k = 0; k < kills; ++k) {
    pid_t pid = startRun(game, scriptPath);
    ASSERT_GT(pid, 0);
    killer.kill(pid);
    EXPECT_TRUE(wholeRecords.count(contents(game + "/saves/p1.nfo"))) << "after kill " << k;
    EXPECT_TRUE(wholeHandOffs.count(contents(game + "/temp.loc"))) << "after kill " << k;
  }

  ASSERT_EQ(waitRun(startRun(game, scriptPath)), 0);
  const std::map<std::string, Bytes> end = tree(game);
  EXPECT_EQ(names(end), names(after)) << "no other file left";
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(end.count(name) && end.at(name) == bytes) << name << " whole";
}

}  // namespace
