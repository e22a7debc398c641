// Killed at any moment, the program leaves every file it rewrites whole,
// and after one ordinary run nothing of its own beside them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/gamedir.h"

namespace {

namespace fs = std::filesystem;

// A new game, no intro, then the status key held: the start copies the
// new record into "saves\p1.nfo" and marks the intro seen in it, and every
// pass of the map rewrites "temp.loc". There is no status program, so the
// player stays on the map.
const char* const script =
    "type Enter\n"
    "type Enter\n"
    "type n\n"
    "hold Esc\n"
    "passes 4\n"
    "end\n";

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

int waitRun(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  kill(-pid, SIGKILL);  // anything it left running
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// A folder in memory where there is one: there a flush to the disk costs
// nothing, and the runs are short enough for many kills.
std::string scratchBase() {
  return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
}

TEST(Kills, LeaveTheRewrittenFilesWholeAndNothingAfterTheNextRun) {
  TempDir scratch(scratchBase());
  const std::string scriptPath = scratch / "kill.script";
  writeFile(scratch.path(), "kill.script", script);

  // An ordinary run gives the files as they must end up.
  const std::string reference = scratch / "reference";
  writeMinimalGame(reference);
  for (const char* p : {"cinema", "fight", "villages", "stats"}) fs::remove(fs::path(reference) / p);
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
  std::mt19937 random(20261222);
  const long long spanMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 5 / 4 + 1;
  std::uniform_int_distribution<long long> moment(0, spanMicros);
  const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT};
  std::uniform_int_distribution<int> which(0, 3);
  constexpr int kills = 200;
  for (int k = 0; k < kills; ++k) {
    pid_t pid = startRun(game, scriptPath);
    ASSERT_GT(pid, 0);
    long long wait = moment(random);
    timespec pause{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, signals[which(random)]);
    waitRun(pid);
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
