/*
 * Turns the command line into an Options value and holds the usage text and the exit statuses. The
 * table optionRows drives it: parseOptions finds the row of each argument, fetches a value when
 * the row takes one, and applyOption stores it through a member pointer, a parser or a window
 * setting. Window settings are only checked and queued here, to be applied later over the settings
 * file. Checks that involve several options wait until all the arguments are read. A failure
 * returns false with the message in error, and the Options may then be partly filled.
 */
#include "app/options.h"

#include "app/settings.h"
#include "hosts/input/counts.h"
#include "hosts/input/script.h"
#include "os/quoted.h"

namespace {

// Written by hand, apart from optionRows: an option added, renamed or given another default has to
// be changed here as well. The final newline matters, since optionsUsage appends the exit statuses
// directly.
const char usageText[] =
    "usage: rpg [--game-dir DIR | --game NAME] [--trace FILE] [--pace N] [--config FILE]\n"
    "           [--record FILE] [--scale N] [--fullscreen | --windowed] [--no-aspect | --aspect]\n"
    "           [--pixels sharp|nearest|integer] [--integer] [--shots DIR] [--bind KEY=PCKEY]\n"
    "       rpg --headless [--game-dir DIR | --game NAME] [--script FILE] [--trace FILE]\n"
    "           [--clock HH:MM:SS.CC] [--max-frames N] [--max-seconds N] [--pace N]\n"
    "       rpg --list-games | --help | --version\n"
    "  (--opt=value as well as --opt value; -- ends the options)\n"
    "  (no --headless)  play in a window; Alt+Enter toggles full screen, F12 takes a screenshot\n"
    "  --game-dir DIR  the game directory (default: the current folder when it holds a\n"
    "                  game, else the installed demo game)\n"
    "  --game NAME     the installed game NAME\n"
    "  --list-games    list the installed games and their folders\n"
    "  --config FILE   the settings file (default: $XDG_CONFIG_HOME/rpg/settings)\n"
    "  --record FILE   write the session's keys as a script for --headless\n"
    "  --scale N       window size in multiples of 320 x 240 (default 3)\n"
    "  --fullscreen    start in full screen (--windowed: not)\n"
    "  --no-aspect     square pixels (320 x 200) instead of the 4:3 picture (--aspect: 4:3)\n"
    "  --pixels MODE   sharp (default), nearest, or integer (whole multiples, letterboxed)\n"
    "  --integer       the same as --pixels integer\n"
    "  --shots DIR     where F12 writes its pictures (default: $XDG_PICTURES_DIR/rpg,\n"
    "                  else $XDG_DATA_HOME/rpg/screenshots)\n"
    "  --bind K=P      host key K (SDL's name) acts as PC key P (a script key name)\n"
    "  --headless      run without a window, on virtual time, input from the script\n"
    "  --script FILE   the input script (default: none, the run ends at once)\n"
    "  --trace FILE    write the trace of events to FILE\n"
    "  --clock T       the time of day at the start (default 12:00:00.00)\n"
    "  --max-frames N  stop with status 3 after N frames (default 1000000)\n"
    "  --max-seconds N stop with status 3 after N seconds of real time (default: no limit)\n"
    "  --pace N        frames each map view is shown while walking (default 2)\n"
    "  --help, -h      print this and end\n"
    "  --version, -V   print the version and end\n"
    "An installed game, or one the player may not write, is played in the player's own\n"
    "folder $XDG_DATA_HOME/rpg/saves/NAME (~/.local/share/rpg/saves/NAME), which holds\n"
    "the saves; the game's own files are never written.\n";

}  // namespace

// Only the text for the help. The numbers themselves are returned in main.cpp and set by
// chooseGame, so a change of meaning has to be made in both places.
const ExitStatus exitStatuses[5] = {
    {"0", "the game ended (Quit, the script's end, its end step)"},
    {"1", "a failure while it ran (the game's fatal error; a trace, dump, picture, recording or output that could not be written)"},
    {"2", "a bad command line, script or settings file, or a file or folder named that cannot be used, no display, no window module"},
    {"3", "--max-frames or --max-seconds reached"},
    {"128+N", "ended by signal N (SIGHUP 129, SIGINT 130, SIGTERM 143)"},
};

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& optionsUsage() {
  static const std::string text = [] {
    std::string t = std::string(usageText) + "Exit status:";
    for (const auto& e : exitStatuses) t += std::string(" ") + e.status + " " + e.meaning + ";";
    // The loop ends each status with ";", and the last of these becomes the line's end.
    t.back() = '\n';
    return t;
  }();
  return text;
}

// The hour may have one digit or two, the other fields exactly two. On failure hundredths is left
// as it was.
bool parseClock(const std::string& text, uint32_t& hundredths) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2) return false;
  // The length is tested first, which keeps the two index reads inside the text. "9:05:00.50" has
  // its colon at 1 and size 10, with ":" at 4 and "." at 7.
  if (text.size() != colon + 9 || text[colon + 3] != ':' || text[colon + 6] != '.') return false;
  if (!parseCount(text.substr(0, colon), h) || !parseCount(text.substr(colon + 1, 2), m) ||
      !parseCount(text.substr(colon + 4, 2), s) || !parseCount(text.substr(colon + 7, 2), c))
    return false;
  if (h > 23 || m > 59 || s > 59 || c > 99) return false;
  // 9:05:00.50 gives (9 * 60 + 5) * 60 = 32700 seconds, so 3270050. The largest time, 23:59:59.99,
  // gives 8639999, well within 32 bits.
  hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
  return true;
}

namespace {

// This and the readers below share one signature, so that a row of optionRows can point to any of
// them.
bool readClock(Options& o, const std::string& value, std::string& error) {
  if (parseClock(value, o.clock)) return true;
  error = "bad --clock " + quoted(value) + " (HH:MM:SS.CC)";
  return false;
}

bool readMaxFrames(Options& o, const std::string& value, std::string& error) {
  if (parseCount(value, o.maxFrames) && o.maxFrames != 0) return true;
  error = "bad --max-frames " + quoted(value) + " (a count of 1 or more)";
  return false;
}

bool readMaxSeconds(Options& o, const std::string& value, std::string& error) {
  // Zero is refused because runHeadless takes a maxSeconds of 0 as no limit at all.
  if (parseCount(value, o.maxSeconds) && o.maxSeconds != 0) return true;
  error = "bad --max-seconds " + quoted(value) + " (a count of 1 or more)";
  return false;
}

bool readPace(Options& o, const std::string& value, std::string& error) {
  // Zero is allowed here, unlike in the two counts above. A number over 1000 is already stored
  // when it is refused, so o is not to be used after false.
  if (parseCount(value, o.pace) && o.pace <= 1000) return true;
  error = "bad --pace " + quoted(value) + " (0 to 1000 frames)";
  return false;
}

// Where an option does something: everywhere, only in the window, or only
// with --headless.
enum class Mode { any, window, headless };

// One option and what it sets: a flag; a text that may not be empty; a
// value read by parse; or a window setting (the settings file's name for
// it), with the value given or, for an option without one, settingValue.
struct OptionRow {
  const char* name;
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  const char* needs = "a file name";  // what an empty text lacks
  bool (*parse)(Options&, const std::string&, std::string&) = nullptr;
  const char* setting = nullptr;
  const char* settingValue = nullptr;
  Mode mode = Mode::any;
  // "--scale" has a setting but no settingValue, so it takes a value; "--fullscreen" brings its
  // own "yes" and takes none.
  bool takesValue() const { return !flag && !settingValue; }
};

// The initializers must follow the order of OptionRow's fields, and those left out keep their
// defaults. Several names may share a target: "--help" and "-h" set one flag, "--integer" and
// "--pixels" one setting.
const OptionRow optionRows[] = {
    {.name = "--headless", .flag = &Options::headless},
    {.name = "--help", .flag = &Options::help},
    {.name = "-h", .flag = &Options::help},
    {.name = "--version", .flag = &Options::version},
    {.name = "-V", .flag = &Options::version},
    {.name = "--list-games", .flag = &Options::listGames},
    {.name = "--game-dir", .text = &Options::gameDir, .needs = "a directory"},
    {.name = "--game", .text = &Options::gameName, .needs = "the name of a game"},
    {.name = "--script", .text = &Options::script, .mode = Mode::headless},
    {.name = "--trace", .text = &Options::trace},
    {.name = "--config", .text = &Options::config, .mode = Mode::window},
    {.name = "--record", .text = &Options::record, .mode = Mode::window},
    {.name = "--clock", .parse = readClock, .mode = Mode::headless},
    {.name = "--max-frames", .parse = readMaxFrames, .mode = Mode::headless},
    {.name = "--max-seconds", .parse = readMaxSeconds, .mode = Mode::headless},
    {.name = "--pace", .parse = readPace},
    {.name = "--scale", .setting = "scale", .mode = Mode::window},
    {.name = "--pixels", .setting = "pixels", .mode = Mode::window},
    {.name = "--shots", .setting = "shots", .mode = Mode::window},
    {.name = "--bind", .setting = "bind", .mode = Mode::window},
    {.name = "--fullscreen", .setting = "fullscreen", .settingValue = "yes", .mode = Mode::window},
    {.name = "--windowed", .setting = "fullscreen", .settingValue = "no", .mode = Mode::window},
    {.name = "--aspect", .setting = "aspect", .settingValue = "yes", .mode = Mode::window},
    {.name = "--no-aspect", .setting = "aspect", .settingValue = "no", .mode = Mode::window},
    {.name = "--integer", .setting = "pixels", .settingValue = "integer", .mode = Mode::window},
};

// Only the whole name matches, no abbreviations. The pointer goes into the constant table, so
// parseOptions can keep it; null means an unknown option.
const OptionRow* findOption(const std::string& name) {
  for (const auto& row : optionRows)
    if (name == row.name) return &row;
  return nullptr;
}

// A window setting, checked now so that a bad value is a bad command line,
// applied after the settings file (the command line wins). The host keys'
// names are SDL's, checked once the window's module is loaded.
bool windowSetting(const OptionRow& row, Options& o, const std::string& value, std::string& error) {
  std::string setting = row.settingValue ? row.settingValue : value;
  // "K=P" on the command line, "K P" in the settings file.
  if (std::string(row.setting) == "bind") {
    // The last "=" is the separator, so the host key may itself be "=": "==A" becomes "= A". A
    // text without any is passed on as it is, for applyWindowSetting to judge.
    std::size_t eq = setting.rfind('=');
    if (eq != std::string::npos) setting[eq] = ' ';
  }
  // A scratch copy: only the verdict counts, and what is set in it is thrown away.
  WindowOptions check;
  // The null stands where runWindowed later passes the window module's isHostKey.
  SettingSource from{row.name, value, nullptr};
  if (!applyWindowSetting(check, row.setting, setting, error, from)) return false;
  // Both lists must grow together, as runWindowed pairs them by index. The first holds the setting
  // in the settings file's form, the second the option and value as typed, so "--fullscreen" is
  // queued as "fullscreen" with "yes" beside "--fullscreen" with an empty value.
  o.window.emplace_back(row.setting, setting);
  o.windowGiven.emplace_back(row.name, value);
  return true;
}

// An option given twice is no error: a later text or number replaces the earlier one, while each
// window setting is queued again, in the order of the command line.
bool applyOption(const OptionRow& row, Options& o, const std::string& value, std::string& error) {
  if (row.flag) {
    o.*row.flag = true;
  } else if (row.text) {
    if (value.empty()) {
      error = std::string(row.name) + " needs " + row.needs;
      return false;
    }
    o.*row.text = value;
  } else if (row.parse) {
    return row.parse(o, value, error);
  } else {
    return windowSetting(row, o, value, error);
  }
  return true;
}

}  // namespace

// In the table's order, with the short forms and the opposites as names of their own.
std::vector<std::string> optionNames() {
  std::vector<std::string> names;
  for (const auto& row : optionRows) names.emplace_back(row.name);
  return names;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  // Kept for the check of modes after the loop, because --headless may come after the options it
  // rules on, as in "--scale 2 --headless".
  std::vector<const OptionRow*> given;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      // Nothing may follow "--", so it is accepted only as the last argument. The break still
      // leads to the checks below the loop.
      if (i + 1 < argc) {
        error = "rpg takes no words besides its options, not " + quoted(argv[i + 1]);
        return false;
      }
      break;
    }
    // An empty argument and a lone "-" count as words too, not as options.
    if (arg.size() < 2 || arg[0] != '-') {
      error = "rpg takes no words besides its options, not " + quoted(arg);
      return false;
    }
    // "--name=value": the value is the rest, "=" and all.
    std::size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    // Without a "=" eq is npos and the whole argument is the name. "--trace=a=b" gives "--trace"
    // and later the value "a=b"; "-h=x" is not split, so it is an unknown option.
    std::string name = arg.substr(0, eq);
    const OptionRow* row = findOption(name);
    if (!row) {
      error = "unknown option " + quoted(name);
      return false;
    }
    std::string value;
    if (row->takesValue()) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      } else {
        // The next argument is the value whatever it looks like, even with a leading "-", and the
        // increment keeps the loop from reading it as an option.
        value = argv[++i];
      }
    } else if (eq != std::string::npos) {
      error = name + " takes no value, not " + quoted(arg.substr(eq + 1));
      return false;
    }
    if (!applyOption(*row, o, value, error)) return false;
    given.push_back(row);
  }
  // These three print and end without playing, so options that do not fit together are let pass
  // beside them. A bad value or an unknown name has already been refused in the loop.
  if (o.help || o.version || o.listGames) return true;
  // In the order given, so the message names the first option that does not fit the mode.
  for (const OptionRow* row : given) {
    if (row->mode == Mode::window && o.headless) {
      error = std::string(row->name) + " is an option of the window; --headless takes none of them";
      return false;
    }
    if (row->mode == Mode::headless && !o.headless) {
      error = std::string(row->name) + " needs --headless";
      return false;
    }
  }
  // chooseGame looks at the folder only when no name is given, so with both the folder would be
  // ignored without a word.
  if (!o.gameDir.empty() && !o.gameName.empty()) {
    error = "--game-dir and --game both name the game; give one";
    return false;
  }
  return true;
}
