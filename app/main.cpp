// The program's entry: the command line, then the machine to run on.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/settings.h"
#include "flow/program.h"
#include "machine/counts.h"
#include "machine/gamefiles.h"
#include "machine/headless/headless.h"
#include "machine/recorder.h"
#include "machine/stopsignals.h"
#if RPG_HAVE_SDL
#include "machine/sdl/sdl_machine.h"
#endif

namespace {

const char usage[] =
    "usage: rpg [--game-dir DIR] [--trace FILE] [--pace N] [--config FILE] [--record FILE]\n"
    "           [--scale N] [--fullscreen | --windowed] [--no-aspect | --aspect]\n"
    "           [--pixels sharp|nearest|integer] [--integer] [--shots DIR] [--bind KEY=PCKEY]\n"
    "       rpg --headless [--game-dir DIR] [--script FILE] [--trace FILE]\n"
    "           [--clock HH:MM:SS.CC] [--max-frames N] [--pace N]\n"
    "       rpg --help | --version\n"
    "  (no --headless)  play in a window; Alt+Enter toggles full screen, F12 takes a screenshot\n"
    "  --config FILE   the settings file (default: $XDG_CONFIG_HOME/rpg/settings)\n"
    "  --record FILE   write the session's keys as a script for --headless\n"
    "  --scale N       window size in multiples of 320 x 240 (default 3)\n"
    "  --fullscreen    start in full screen (--windowed: not)\n"
    "  --no-aspect     square pixels (320 x 200) instead of the 4:3 picture (--aspect: 4:3)\n"
    "  --pixels MODE   sharp (default), nearest, or integer (whole multiples, letterboxed)\n"
    "  --integer       the same as --pixels integer\n"
    "  --shots DIR     where F12 writes its pictures (default: the current directory)\n"
    "  --bind K=P      host key K (SDL's name) acts as PC key P (a script key name)\n"
    "  --headless      run without a window, on virtual time, input from the script\n"
    "  --game-dir DIR  the game directory (default: the current directory)\n"
    "  --script FILE   the input script (default: none, the run ends at once)\n"
    "  --trace FILE    write the trace of events to FILE\n"
    "  --clock T       the time of day at the start (default 12:00:00.00)\n"
    "  --max-frames N  stop with status 3 after N frames (default 1000000)\n"
    "  --pace N        frames each map view is shown while walking (default 2)\n";

struct Options {
  bool headless = false;
  bool help = false;
  std::string gameDir = ".";
  std::string script;
  std::string trace;
  uint32_t clock = 12 * 360000;  // hundredths since midnight
  uint64_t maxFrames = 1000000;
  int pace = 2;
  bool version = false;
  std::string config;  // the settings file, when named
  std::string record;
  std::vector<std::pair<std::string, std::string>> window;  // window settings, in order
  bool headlessOnlyGiven = false;  // --script, --clock or --max-frames
};

// HH:MM:SS.CC, hours of one or two digits, the rest of two.
bool parseClock(const std::string& text, uint32_t& hundredths) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2) return false;
  if (text.size() != colon + 9 || text[colon + 3] != ':' || text[colon + 6] != '.') return false;
  if (!parseCount(text.substr(0, colon), h) || !parseCount(text.substr(colon + 1, 2), m) ||
      !parseCount(text.substr(colon + 4, 2), s) || !parseCount(text.substr(colon + 7, 2), c))
    return false;
  if (h > 23 || m > 59 || s > 59 || c > 99) return false;
  hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
  return true;
}

// Window options: the setting each sets, and its value when it takes none.
struct WindowFlag {
  const char* option;
  const char* setting;
  const char* value;  // nullptr: the option takes a value
};
const WindowFlag windowFlags[] = {
    {"--scale", "scale", nullptr},         {"--pixels", "pixels", nullptr},
    {"--shots", "shots", nullptr},         {"--bind", "bind", nullptr},
    {"--fullscreen", "fullscreen", "yes"}, {"--windowed", "fullscreen", "no"},
    {"--aspect", "aspect", "yes"},         {"--no-aspect", "aspect", "no"},
    {"--integer", "pixels", "integer"},
};

const WindowFlag* windowFlag(const std::string& arg) {
  for (const auto& f : windowFlags)
    if (arg == f.option) return &f;
  return nullptr;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const WindowFlag* flag = windowFlag(arg);
    bool takesValue = arg == "--game-dir" || arg == "--script" || arg == "--trace" ||
                      arg == "--clock" || arg == "--max-frames" || arg == "--pace" ||
                      arg == "--config" || arg == "--record" || (flag && !flag->value);
    if (arg == "--script" || arg == "--clock" || arg == "--max-frames") o.headlessOnlyGiven = true;
    if (takesValue) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (flag) {
      std::string setting = flag->value ? flag->value : value;
      // "K=P" on the command line, "K P" in the settings file.
      if (arg == "--bind") {
        std::size_t eq = setting.rfind('=');
        if (eq != std::string::npos) setting[eq] = ' ';
      }
      WindowOptions check;
      if (!applyWindowSetting(check, flag->setting, setting, error)) return false;
      o.window.emplace_back(flag->setting, setting);
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--config" || arg == "--record") {
      if (value.empty()) {
        error = arg + " needs a file name";
        return false;
      }
      (arg == "--config" ? o.config : o.record) = value;
    } else if (arg == "--game-dir") {
      if (value.empty()) {
        error = "--game-dir needs a directory";
        return false;
      }
      o.gameDir = value;
    } else if (arg == "--script" || arg == "--trace") {
      if (value.empty()) {
        error = arg + " needs a file name";
        return false;
      }
      (arg == "--script" ? o.script : o.trace) = value;
    } else if (arg == "--clock") {
      if (!parseClock(value, o.clock)) {
        error = "bad --clock \"" + value + "\" (HH:MM:SS.CC)";
        return false;
      }
    } else if (arg == "--max-frames") {
      if (!parseCount(value, o.maxFrames) || o.maxFrames == 0) {
        error = "bad --max-frames \"" + value + "\" (a count of 1 or more)";
        return false;
      }
    } else if (arg == "--pace") {
      if (!parseCount(value, o.pace) || o.pace > 1000) {
        error = "bad --pace \"" + value + "\" (0 to 1000 frames)";
        return false;
      }
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

int commandLineError(const std::string& message) {
  std::fprintf(stderr, "rpg: %s\n%s", message.c_str(), usage);
  return 2;
}

bool gameDirectoryExists(const Options& o) {
  std::error_code ec;
  if (std::filesystem::is_directory(o.gameDir, ec)) return true;
  bool exists = std::filesystem::exists(o.gameDir, ec);
  std::fprintf(stderr, "rpg: the game directory \"%s\" %s\n", o.gameDir.c_str(),
               exists ? "is not a folder" : "does not exist");
  return false;
}

// What both machines share: the pace, the trace, the game directory, the run.
int runOn(Machine& m, const Options& o) {
  m.walkPace = o.pace;
  // A trace that cannot be written is a failed run, as a dump is; the
  // machine has named the file.
  if (!o.trace.empty() && !m.openTrace(o.trace)) return 1;
  setGameDirectory(o.gameDir);
  return runProgramOn(m);
}

int runHeadless(const Options& o) {
  if (!o.record.empty()) return commandLineError("--record is for the window; --headless replays");
  auto script = std::make_unique<ScriptReader>();
  if (!o.script.empty()) {
    std::string error;
    if (!script->open(o.script, error)) {
      std::fprintf(stderr, "rpg: %s\n", error.c_str());
      return 2;
    }
  }
  if (!gameDirectoryExists(o)) return 2;
  if (o.script.empty()) {
    HeadlessMachine m(std::vector<ScriptStep>{}, o.clock, o.maxFrames);
    return runOn(m, o);
  }
  HeadlessMachine m(std::move(script), o.clock, o.maxFrames);
  return runOn(m, o);
}

#if RPG_HAVE_SDL
// The settings file named by --config, or the default one when it exists.
// Bad lines are reported and skipped; false when a named file is unreadable.
bool readSettingsInto(WindowOptions& options, const std::string& named) {
  std::string path = named.empty() ? defaultSettingsPath() : named;
  if (path.empty()) return true;
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ec)) {
    if (named.empty()) return true;
    std::fprintf(stderr, "rpg: cannot read the settings \"%s\"\n", path.c_str());
    return false;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> problems;
  readSettings(text, path, options, problems);
  for (const auto& p : problems) std::fprintf(stderr, "rpg: %s\n", p.c_str());
  return true;
}
#endif

int runWindowed(const Options& o) {
  if (o.headlessOnlyGiven)
    return commandLineError("--script, --clock and --max-frames need --headless");
#if RPG_HAVE_SDL
  if (!gameDirectoryExists(o)) return 2;
  WindowOptions options;
  if (!readSettingsInto(options, o.config)) return 2;
  // The command line wins over the file.
  for (const auto& [name, value] : o.window) {
    std::string ignored;
    applyWindowSetting(options, name, value, ignored);
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(o.gameDir, ec).lexically_normal();
  std::string name = (dir.has_filename() ? dir : dir.parent_path()).filename().string();
  options.title = name.empty() ? "rpg" : name;
  options.record = o.record;
  options.replayCommand = "--game-dir " + shellWord(dir.string()) + " --pace " + std::to_string(o.pace);
  SdlMachine m(options);
  std::string error;
  switch (m.open(error)) {
    case SdlMachine::OpenResult::opened:
      break;
    case SdlMachine::OpenResult::noDisplay:
      std::fprintf(stderr, "rpg: the window needs a display and there is none (%s); "
                   "rpg --headless runs without one\n", error.c_str());
      return 2;
    case SdlMachine::OpenResult::noWindow:
      std::fprintf(stderr, "rpg: cannot open the window (%s); run with --headless (see rpg --help)\n",
                   error.c_str());
      return 2;
    case SdlMachine::OpenResult::noRecording:
      std::fprintf(stderr, "rpg: cannot write the recording \"%s\"\n", error.c_str());
      return 2;
  }
  return runOn(m, o);
#else
  std::fprintf(stderr, "rpg: built without SDL2, so there is no window; run with --headless\n");
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parseOptions(argc, argv, o, error)) return commandLineError(error);
  if (o.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("rpg %s\n", RPG_VERSION);
    return 0;
  }
  // Before the window opens: its library then leaves the signals to us.
  catchStopSignals();
  try {
    return o.headless ? runHeadless(o) : runWindowed(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rpg: %s\n", e.what());
    return 1;
  }
}
