// The program's entry: the command line, then the machine to run on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/games.h"
#include "app/options.h"
#include "app/settings.h"
#include "flow/program.h"
#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "hosts/headless/headless.h"
#include "os/files/optionfiles.h"
#include "hosts/input/recorder.h"
#include "os/stopsignals.h"
#include "hosts/window/window_module.h"

namespace {

int commandLineError(const std::string& message) {
  std::fprintf(stderr, "rpg: %s; see rpg --help\n", message.c_str());
  return 2;
}

// What --help, --version and --list-games print is all they do: an output
// that could not take it (a full disk, a closed descriptor) is a failure.
int endOfOutput(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "rpg: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// A game directory named that cannot be a game is a bad command line, said
// before anything is made; a missing one or one that is no folder is said
// by the choice of the game.
bool gameDirUsable(const Options& o) {
  if (o.gameDir.empty() || !isHostFolder(o.gameDir)) return true;
  std::string why = folderReadProblem(o.gameDir);
  if (why.empty() && !holdsGame(o.gameDir))
    why = "holds no game (none of the folders graphics, palettes, map, saves)";
  else if (!why.empty())
    why = "cannot be read: " + why;
  if (why.empty()) return true;
  std::fprintf(stderr, "rpg: the game directory \"%s\" %s\n", o.gameDir.c_str(), why.c_str());
  return false;
}

// A file the run reads or writes, as the messages name it.
struct NamedFile {
  std::string what;  // "--trace", or "the settings file" for one not named
  std::string path;
};

// Whether two outputs would be written into one file: one file already
// (under two names too), or one name not there yet in one folder.
bool sameOutputFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (sameRegularFile(a, b)) return true;
  struct stat st {};
  if (::stat(a.c_str(), &st) == 0 || errno != ENOENT || ::stat(b.c_str(), &st) == 0 || errno != ENOENT)
    return false;
  const std::filesystem::path pa(a), pb(b);
  if (pa.filename() != pb.filename()) return false;
  auto folder = [](const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
  };
  struct stat fa {}, fb {};
  return ::stat(folder(pa).c_str(), &fa) == 0 && ::stat(folder(pb).c_str(), &fb) == 0 && fa.st_dev == fb.st_dev &&
         fa.st_ino == fb.st_ino;
}

// An output that is one of the inputs would destroy it, and two outputs
// in one file would leave neither whole: said, naming both, before
// anything is written.
bool writesOverAnInput(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  auto refused = [](const NamedFile& out, const NamedFile& other) {
    std::fprintf(stderr, "rpg: %s \"%s\" is the same file as %s \"%s\"; nothing written\n",
                 out.what.c_str(), out.path.c_str(), other.what.c_str(), other.path.c_str());
    return true;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const auto& in : inputs)
      if (sameRegularFile(outputs[i].path, in.path)) return refused(outputs[i], in);
    for (std::size_t j = 0; j < i; ++j)
      if (sameOutputFile(outputs[i].path, outputs[j].path)) return refused(outputs[i], outputs[j]);
  }
  return false;
}

// The game to play, its set-up ended by deadline when there is one; or
// false after saying why, game.status then the run's.
bool chooseGameOf(const Options& o, GameChoice& game,
                  std::optional<std::chrono::steady_clock::time_point> deadline = {}) {
  std::string error;
  if (chooseGame(o.gameDir, o.gameName, game, error, deadline)) return true;
  if (game.status == 3)
    std::fprintf(stderr, "%s\n", ScriptedHost::overTimeMessage(o.maxSeconds).c_str());
  else if (!error.empty())
    std::fprintf(stderr, "rpg: %s\n", error.c_str());
  return false;
}

// What both machines share: the pace, the trace, the game directory, the run.
int runOn(Machine& m, const Options& o, const GameChoice& game) {
  // A trace that cannot be opened is a file named that cannot be used, as
  // a recording is; the machine has named the file. One that fails later
  // fails the run (status 1).
  if (!o.trace.empty() && !m.openTrace(o.trace)) return 2;
  setGameDirectory(game.playDir);
  return runProgramOn(m, o.pace, standardProgramsFolder());
}

int listGames() {
  std::vector<InstalledGame> games = installedGames();
  for (const auto& g : games) std::printf("%s\n", listedGame(g).c_str());
  if (!games.empty()) return 0;
  std::string folders;
  for (const auto& f : dataFolders()) folders += (folders.empty() ? "" : ", ") + f + "/rpg/games";
  std::fprintf(stderr, "rpg: no games are installed (looked in %s)\n", folders.c_str());
  return 1;
}

// --max-seconds holds where no frame comes to look at the time either: a
// trace or an output blocked writing into a pipe nobody reads. A moment
// past the limit, which the run's own end at it (its trace whole) takes
// when it can, the process ends with the limit's status.
void endAtTheLatestAfter(std::chrono::steady_clock::time_point deadline, uint64_t seconds) {
  std::thread([deadline, seconds] {
    std::this_thread::sleep_until(deadline + std::chrono::seconds(1));
    const std::string message = ScriptedHost::overTimeMessage(seconds) + "\n";
    if (::write(STDERR_FILENO, message.data(), message.size()) < 0) {
      // Nowhere left to say it; the status says it.
    }
    ::_exit(3);
  }).detach();
}

// --max-seconds counts from the start: the check of the script, the wait
// for its lines and the game's set-up are all within it.
int runHeadless(const Options& o, std::chrono::steady_clock::time_point started) {
  if (writesOverAnInput({{"--trace", o.trace}}, {{"--script", o.script}})) return 2;
  // Beyond a century there is no limit to keep.
  if (o.maxSeconds != 0 && o.maxSeconds < 100ull * 366 * 86400)
    endAtTheLatestAfter(started + std::chrono::seconds(o.maxSeconds), o.maxSeconds);
  auto script = std::make_unique<ScriptReader>();
  if (!o.script.empty()) {
    std::string error;
    if (o.maxSeconds != 0) script->setDeadline(started + std::chrono::seconds(o.maxSeconds));
    if (!script->open(o.script, error)) {
      if (script->overTime()) {
        std::fprintf(stderr, "%s\n", ScriptedHost::overTimeMessage(o.maxSeconds).c_str());
        return 3;
      }
      std::fprintf(stderr, "rpg: %s\n", error.c_str());
      return 2;
    }
  }
  if (!gameDirUsable(o)) return 2;
  GameChoice game;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (o.maxSeconds != 0) deadline = started + std::chrono::seconds(o.maxSeconds);
  if (!chooseGameOf(o, game, deadline)) return game.status;
  if (o.script.empty()) {
    HeadlessMachine m(std::vector<ScriptStep>{}, o.clock, o.maxFrames);
    m.setMaxSeconds(o.maxSeconds, started);
    return runOn(m, o, game);
  }
  HeadlessMachine m(std::move(script), o.clock, o.maxFrames);
  m.setMaxSeconds(o.maxSeconds, started);
  return runOn(m, o, game);
}

#if RPG_HAVE_SDL
// The settings file named by --config, or the default one when it exists.
// Bad lines are reported and skipped; false when a named file is unreadable.
bool readSettingsInto(WindowOptions& options, const std::string& path, bool named,
                      HostKeyCheck hostKey) {
  if (path.empty()) return true;
  std::string text;
  FileResult read = readOptionFile(path, "the settings", maxSettingsBytes, text);
  if (!read.ok()) {
    // A default file may be absent; one that is there but unreadable is said.
    if (!named && read.fault == FileFault::fileNotFound) return true;
    std::fprintf(stderr, "rpg: %s\n", read.reason.c_str());
    return !named;
  }
  std::vector<std::string> problems;
  readSettings(text, path, options, problems, hostKey);
  for (const auto& p : problems) std::fprintf(stderr, "rpg: %s\n", p.c_str());
  return true;
}
#endif

int runWindowed(const Options& o) {
#if RPG_HAVE_SDL
  const std::string settings = o.config.empty() ? defaultSettingsPath() : o.config;
  if (writesOverAnInput({{"--trace", o.trace}, {"--record", o.record}},
                        {{o.config.empty() ? "the settings file" : "--config", settings}}))
    return 2;
  // The window's module only now: nothing before needs SDL. Its names of
  // the keys check the settings before anything is made.
  std::string error;
  const WindowModule* window = loadWindowModule(windowModulePath(), RPG_VERSION, error);
  if (!window) {
    std::fprintf(stderr, "rpg: %s; rpg --headless runs without it\n", error.c_str());
    return 2;
  }
  WindowOptions options;
  options.shots = defaultShotsFolder();
  if (!readSettingsInto(options, settings, !o.config.empty(), window->isHostKey)) return 2;
  // The command line wins over the file; its host keys are checked now.
  for (std::size_t i = 0; i < o.window.size(); ++i) {
    const auto& [option, given] = o.windowGiven[i];
    if (!applyWindowSetting(options, o.window[i].first, o.window[i].second, error,
                            {option, given, window->isHostKey}))
      return commandLineError(error);
  }
  if (!gameDirUsable(o)) return 2;
  GameChoice game;
  if (!chooseGameOf(o, game)) return game.status;
  options.title = titleOfGame(game);
  options.record = o.record;
  // Said before the window opens, as a settings file of the wrong kind is.
  if (!o.record.empty()) {
    FileResult check = checkOptionOutput(o.record, "the recording", OutputKind::regularOnly);
    if (!check.ok()) {
      std::fprintf(stderr, "rpg: %s\n", check.reason.c_str());
      return 2;
    }
  }
  options.replayCommand = "--game-dir " + shellWord(game.playDir) + " --pace " + std::to_string(o.pace);
  std::unique_ptr<Machine, void (*)(Machine*)> m(window->make(options), window->destroy);
  switch (window->open(*m, error)) {
    case WindowOpenResult::opened:
      break;
    case WindowOpenResult::noDisplay:
      std::fprintf(stderr, "rpg: %s; rpg --headless runs without one\n", error.c_str());
      return 2;
    case WindowOpenResult::noWindow:
      std::fprintf(stderr, "rpg: cannot open the window (%s); run with --headless (see rpg --help)\n",
                   error.c_str());
      return 2;
    case WindowOpenResult::noRecording:
      std::fprintf(stderr, "rpg: %s\n", error.c_str());
      return 2;
  }
  return runOn(*m, o, game);
#else
  std::fprintf(stderr, "rpg: built without SDL2, so there is no window; run with --headless\n");
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  Options o;
  std::string error;
  if (!parseOptions(argc, argv, o, error)) return commandLineError(error);
  if (o.help) {
    std::fputs(optionsUsage().c_str(), stdout);
    return endOfOutput(0);
  }
  if (o.version) {
    std::printf("rpg %s\n", RPG_VERSION);
    return endOfOutput(0);
  }
  if (o.listGames) return endOfOutput(listGames());
  // Before the window opens: its library then leaves the signals to us.
  catchStopSignals();
  try {
    return o.headless ? runHeadless(o, started) : runWindowed(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rpg: %s\n", e.what());
    return 1;
  }
}
