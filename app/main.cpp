// The program's entry: the command line, then the machine to run on.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/games.h"
#include "app/options.h"
#include "app/settings.h"
#include "flow/program.h"
#include "os/files/gamefiles.h"
#include "hosts/headless/headless.h"
#include "os/files/optionfiles.h"
#include "hosts/input/recorder.h"
#include "os/stopsignals.h"
#include "hosts/window/window_module.h"

namespace {

int commandLineError(const std::string& message) {
  std::fprintf(stderr, "rpg: %s\n%s", message.c_str(), optionsUsage);
  return 2;
}

// A file the run reads or writes, as the messages name it.
struct NamedFile {
  std::string what;  // "--trace", or "the settings file" for one not named
  std::string path;
};

// An output that is one of the inputs would destroy it: said, naming both,
// before anything is written.
bool writesOverAnInput(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  for (const auto& out : outputs)
    for (const auto& in : inputs)
      if (sameRegularFile(out.path, in.path)) {
        std::fprintf(stderr, "rpg: %s \"%s\" is the same file as %s \"%s\"; nothing written\n",
                     out.what.c_str(), out.path.c_str(), in.what.c_str(), in.path.c_str());
        return true;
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
  // A trace that cannot be written is a failed run, as a dump is; the
  // machine has named the file.
  if (!o.trace.empty() && !m.openTrace(o.trace)) return 1;
  setGameDirectory(game.playDir);
  return runProgramOn(m, o.pace);
}

int listGames() {
  std::vector<InstalledGame> games = installedGames();
  for (const auto& g : games) std::printf("%-12s %s\n", g.name.c_str(), g.dir.c_str());
  if (!games.empty()) return 0;
  std::string folders;
  for (const auto& f : dataFolders()) folders += (folders.empty() ? "" : ", ") + f + "/rpg/games";
  std::fprintf(stderr, "rpg: no games are installed (looked in %s)\n", folders.c_str());
  return 1;
}

// --max-seconds counts from the start: the check of the script, the wait
// for its lines and the game's set-up are all within it.
int runHeadless(const Options& o, std::chrono::steady_clock::time_point started) {
  if (!o.record.empty()) return commandLineError("--record is for the window; --headless replays");
  if (writesOverAnInput({{"--trace", o.trace}}, {{"--script", o.script}})) return 2;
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
  GameChoice game;
  if (!chooseGameOf(o, game)) return game.status;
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
bool readSettingsInto(WindowOptions& options, const std::string& path, bool named) {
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
  readSettings(text, path, options, problems);
  for (const auto& p : problems) std::fprintf(stderr, "rpg: %s\n", p.c_str());
  return true;
}
#endif

int runWindowed(const Options& o) {
  if (o.headlessOnlyGiven)
    return commandLineError("--script, --clock, --max-frames and --max-seconds need --headless");
#if RPG_HAVE_SDL
  const std::string settings = o.config.empty() ? defaultSettingsPath() : o.config;
  if (writesOverAnInput({{"--trace", o.trace}, {"--record", o.record}},
                        {{o.config.empty() ? "the settings file" : "--config", settings}}))
    return 2;
  GameChoice game;
  if (!chooseGameOf(o, game)) return game.status;
  WindowOptions options;
  options.shots = defaultShotsFolder();
  if (!readSettingsInto(options, settings, !o.config.empty())) return 2;
  // The command line wins over the file.
  for (const auto& [name, value] : o.window) {
    std::string ignored;
    applyWindowSetting(options, name, value, ignored);
  }
  options.title = game.name;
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
  // The window's module only now: nothing before needs SDL.
  std::string error;
  const WindowModule* window = loadWindowModule(windowModulePath(), RPG_VERSION, error);
  if (!window) {
    std::fprintf(stderr, "rpg: %s; rpg --headless runs without it\n", error.c_str());
    return 2;
  }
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
    std::fputs(optionsUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("rpg %s\n", RPG_VERSION);
    return 0;
  }
  if (o.listGames) return listGames();
  // Before the window opens: its library then leaves the signals to us.
  catchStopSignals();
  try {
    return o.headless ? runHeadless(o, started) : runWindowed(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rpg: %s\n", e.what());
    return 1;
  }
}
