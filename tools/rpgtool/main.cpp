// rpgtool: a game's data files to files people edit and back, the picture
// of the whole world, and a check of a game directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/rpgtool/check.h"
#include "tools/rpgtool/game.h"
#include "tools/rpgtool/newgame.h"
#include "tools/rpgtool/pngcodec.h"
#include "tools/rpgtool/tree.h"
#include "tools/rpgtool/webpage.h"

using namespace rpgtool;

namespace {

using Args = std::vector<std::string>;  // the command's names
using Options = std::map<std::string, std::string>;  // "--programs" -> "c,python"

// The whole game is read and converted in memory before anything is written, so a file refused on
// the way leaves no half-made folder. Warnings do not change the exit status. Like the other
// commands it may index its names freely, because runCommand has checked their number.
int unpack(const Args& a, const Options&) {
  refuseOutputInside(a[1], a[0], "the game");
  Tree sources = unpackTree(readTree(a[0]));
  writeNewTree(a[1], sources);
  for (const auto& w : sources.warnings) std::fprintf(stderr, "rpgtool: %s\n", w.c_str());
  return 0;
}

// Works in place: the tree that comes back is written over the folder it was read from, and its
// file count is the number reported. The messages in said are printed after the write, so a failed
// write is not preceded by a report.
int palette(const Args& a, const Options&) {
  std::vector<std::string> said;
  Tree changed = repaletteTree(readTree(a[0]), a[0], said);
  writeTree(a[0], changed);
  for (const auto& s : said) std::printf("%s\n", s.c_str());
  std::printf("%s: %zu picture%s given the game's palette\n", a[0].c_str(), changed.files.size(),
              changed.files.size() == 1 ? "" : "s");
  return 0;
}

// packTree finishes in memory before writeTree touches the output, which is what lets a source
// that does not parse stop the command with nothing written. The warnings come before the write,
// so they are seen even if the write fails.
int pack(const Args& a, const Options&) {
  refuseOutputInside(a[1], a[0], "the sources");
  Tree game = packTree(readTree(a[0]), a[0]);
  for (const auto& w : game.warnings) std::fprintf(stderr, "rpgtool: %s\n", w.c_str());
  writeTree(a[1], game);
  return 0;
}

// Which files are inputs is known only once the picture is drawn, so the output is compared with
// each of them afterwards, but still before it is replaced. Moving the check below replaceFile
// would let a game file be overwritten by its own picture.
int world(const Args& a, const Options&) {
  WorldPicture picture = drawWorld(a[0]);
  for (const std::string& input : picture.inputs) refuseSameFile(a[1], input, "the game's file");
  replaceFile(a[1], encodeRgbPng(1024, 1024, picture.rgb), false);
  return 0;
}

// Guards its output as world does. The size comes from the picture: 8 boxes of 176 by 40 pixels
// each way make 1408 by 320.
int legend(const Args& a, const Options&) {
  LegendPicture picture = drawLegend(a[0]);
  for (const std::string& input : picture.inputs) refuseSameFile(a[1], input, "the game's file");
  replaceFile(a[1], encodeRgbPng(picture.width, picture.height, picture.rgb), false);
  return 0;
}

// Without --programs the default OwnPrograms is used. A word the list may not hold makes
// parseOwnPrograms throw a Failure of status 2, so it ends like any bad command line.
int makeNew(const Args& a, const Options& o) {
  auto programs = o.find("--programs");
  newGame(a[0], programs == o.end() ? OwnPrograms{} : parseOwnPrograms(programs->second));
  return 0;
}

int page(const Args& a, const Options& o) {
  refuseOutputInside(a[1], a[0], "the game");
  auto folder = o.find("--page");
  // RPG_PAGE_DIR is a macro set by the build. A switch counts by its presence in the options; the
  // "yes" that runCommand stores for it is not looked at.
  PageMaking made = makePage(a[0], folder == o.end() ? RPG_PAGE_DIR : folder->second,
                             o.count("--without-programs") != 0);
  // Listed before the site is written, so the user learns of these programs even when the write
  // fails.
  for (const PageProgram& p : made.unlinked)
    std::fprintf(stderr, "rpgtool: %s: %s: %s: the page cannot run it; in the zip as it is\n", a[0].c_str(),
                 p.name.c_str(), p.why.c_str());
  writeNewTree(a[1], made.site);
  for (const std::string& name : made.ownNames)
    std::printf("%s: the page's own program \"%s\" stands for the game's\n", a[1].c_str(), name.c_str());
  std::printf("%s: the page of %s, its %zu file%s in game.zip; serve the folder, e.g.:\n"
              "  python3 -m http.server --bind 127.0.0.1 --directory %s 8000\n",
              a[1].c_str(), a[0].c_str(), made.zipped, made.zipped == 1 ? "" : "s", a[1].c_str());
  return 0;
}

// Findings go to standard output, since they are the command's result. Notes are printed but not
// counted, and warnings alone leave the status at 0.
int check(const Args& a, const Options&) {
  const std::string& dir = a[0];
  int errors = 0, warnings = 0;
  for (const auto& f : checkGame(dir)) {
    std::printf("%s: %s: %s\n", f.file.c_str(), f.note ? "note" : f.error ? "error" : "warning",
                f.text.c_str());
    // The conditional picks which of the two counters is raised.
    if (!f.note) (f.error ? errors : warnings) += 1;
  }
  std::printf("%s: %d error%s, %d warning%s\n", dir.c_str(), errors, errors == 1 ? "" : "s", warnings,
              warnings == 1 ? "" : "s");
  return errors ? 1 : 0;
}

// Each command: its name, the names it takes, what it does (the exit
// status), its part of the help, and the options it takes, each
// "--name=VALUE" (given as --name=value or --name value) or "--name" (a
// switch, which takes no value).
struct Command {
  // The word on the command line must equal this exactly; main compares it without abbreviations.
  const char* name;
  // Placeholders for the help and messages. Their number is also the number of names runCommand
  // demands, in the order run reads them as a[0], a[1].
  std::vector<const char*> names;
  // The result passes through finishOutput to become the exit status. A Failure thrown inside is
  // caught and printed by runCommand.
  int (*run)(const Args& names, const Options& options);
  // Each line, the last included, must end in a newline, because commandHelp steps from one
  // newline to the next.
  const char* help;
  // An "=" in the entry is what makes the option take a value; the word behind it is shown in the
  // help and has no other use.
  std::vector<const char*> options = {};
};

// The help lists the commands in this order. A new command needs its function and an entry here;
// parsing, usage and help follow from the entry. RPG_PAGE_DIR must be a string literal, as it is
// joined to the text around it in the help of page.
const Command commands[] = {
    {"unpack", {"GAME_DIR", "SRC_DIR"}, unpack,
     "every data file of the game to a form people edit,\n"
     "in the new folder SRC_DIR, keeping the folders:\n"
     "  image files      -> FILE.png (indexed colour, the\n"
     "                      game's palette)\n"
     "  palette files    -> FILE.gpl (GIMP palette)\n"
     "  map/rpg.pmp      -> rpg.pmp.png (8 x 8 tiles of 16 x 16)\n"
     "  map/rpg.map      -> rpg.map.txt (64 rows of 64 cells)\n"
     "  map/rpg.lnk      -> rpg.lnk.txt (column row \"record\")\n"
     "  and the map also -> rpg.map.tmx (a Tiled map: the cells,\n"
     "                      the links and the start as objects)\n"
     "                      with the tileset rpg.pmp.tsx and its\n"
     "                      picture (cells of values below 0 or\n"
     "                      above 63 keep the text grid only)\n"
     "  everything else  -> as it is (\".raw\" added where the\n"
     "                      name would read as a form)\n"
     "and FILE.info beside a form for what it cannot show.\n"
     "  rpgtool unpack build/demo-game my-game-src\n"},
    {"pack", {"SRC_DIR", "GAME_DIR"}, pack,
     "the sources back to the game's files, byte for byte as\n"
     "unpack found them; a source that does not parse is\n"
     "refused, naming the file, line or pixel, and nothing is\n"
     "written. The map, the links and the start are taken from\n"
     "rpg.map.tmx where it was changed since unpack, from\n"
     "their text forms where those were. Files of GAME_DIR without a source stay. Into\n"
     "an existing GAME_DIR, all or nothing: every new file is\n"
     "written and flushed first, then each takes its place;\n"
     "a failure before that leaves every old file as it was.\n"
     "GAME_DIR may not be SRC_DIR nor lie inside it (status 2).\n"
     "  rpgtool pack demo/game build/demo-game\n"},
    {"palette", {"SRC_DIR"}, palette,
     "gives every indexed picture of the sources (its PNG) the\n"
     "game's palette, palettes/rpg.pal.gpl, after it changed:\n"
     "each pixel keeps its index, so it shows the new colour.\n"
     "A picture in RGB is left as it is and said. The Tiled\n"
     "tileset's picture (map/rpg.pmp.tsx.png) is drawn again in\n"
     "the new colours. The PNGs are replaced all or nothing.\n"
     "  rpgtool palette my-game-src\n"},
    {"legend", {"GAME_DIR", "OUT.png"}, legend,
     "the tile sheet as a legend: each of the 64 tiles twice its\n"
     "size over the base tile, with its number and what a cell\n"
     "of that value means (blocked, may be entered, may start a\n"
     "battle and its program; 0 to 10 show the base tile only).\n"
     "  rpgtool legend build/demo-game legend.png\n"},
    {"world", {"GAME_DIR", "OUT.png"}, world,
     "the whole world as one 1024 x 1024 picture, each cell\n"
     "drawn as the map view draws it. OUT.png is replaced\n"
     "only when it is a regular file and not one of the game's.\n"
     "  rpgtool world build/demo-game world.png\n"},
    {"check", {"GAME_DIR"}, check,
     "reads the game as the program would and reports what\n"
     "it would stumble on, one line per finding: errors (the\n"
     "program would end with a fatal error, or a file no\n"
     "game file can be: a FIFO, a device, an image file\n"
     "longer than 65542 bytes) and warnings (bytes after a\n"
     "file's data part, which the game never reads).\n"
     "Exit status 1 when there is an error.\n"
     "  rpgtool check build/demo-game\n"},
    {"new", {"DIR"}, makeNew,
     "a new game to make one's own, in the new folder DIR:\n"
     "the sources of a small game that needs no program of\n"
     "its own (src/: the demo's art and island, a village with\n"
     "an inn, a shop and a person to talk to, a boss behind a\n"
     "link, foes on two terrains, two intro scenes, all in\n"
     "TOML files the standard programs play), and a README of\n"
     "the commands that pack, check and play it. With\n"
     "--programs=LIST also the templates of programs of its\n"
     "own, which replace the standard ones (programs/, with\n"
     "their build and README): c, a battle in C on rpgpc;\n"
     "python, a status screen in Python; or c,python.\n"
     "  rpgtool new my-game\n"
     "  rpgtool new --programs=c,python my-game\n",
     {"--programs=LIST"}},
    {"page", {"GAME_DIR", "OUT_DIR"}, page,
     "the game as a web page, without emscripten: the new folder\n"
     "OUT_DIR holds the prebuilt page (its standard programs\n"
     "built in) and the game's files as game.zip, ready to be\n"
     "served as static files; the page plays the zip. A program\n"
     "file of the game that the page has not (a script, or a\n"
     "name that is not one of the page's programs) is listed\n"
     "and refused; with --without-programs it is put in the zip\n"
     "as it is and the page, where the game starts it, says so\n"
     "and goes on as for a missing program. Hidden files and\n"
     "src/ are left out. --page=DIR names the prebuilt page\n"
     "(one of tools/build-web.sh), by default the installed one,\n"
     RPG_PAGE_DIR ".\n"
     "  rpgtool page my-game/game site\n",
     {"--without-programs", "--page=DIR"}},
};

const char statusLine[] =
    "Exit status: 0 done, 1 a file was refused or an error found, 2 a bad command line\n"
    "(an output over its input among them).\n";

// For page this gives "rpgtool page [--without-programs] [--page=DIR] GAME_DIR OUT_DIR". The
// leading "rpgtool " is 8 characters long, and commandHelp and runCommand cut it off with
// substr(8), so the two must change together.
std::string synopsis(const Command& c) {
  std::string s = std::string("rpgtool ") + c.name;
  for (const char* o : c.options) s.append(" [").append(o).append("]");
  for (const char* n : c.names) s += std::string(" ") + n;
  return s;
}

// A switch takes no value.
bool takesValue(const Command& c, const std::string& name) {
  for (const char* o : c.options) {
    std::string option = o;
    // For "--page=DIR" the part before "=" is "--page" and the answer is true. For
    // "--without-programs" find gives npos, so substr keeps the whole text and the answer is
    // false.
    if (option.substr(0, option.find('=')) == name) return option.find('=') != std::string::npos;
  }
  return false;
}

// The option of c that word names ("--programs" of "--programs=LIST"), or
// "" when it names none.
std::string optionNamed(const Command& c, const std::string& word) {
  // Cuts off a value given with "=", so "--page=x" and "--page" name the same option. The match is
  // on the full name: "--prog" finds nothing. The result has no value in it and serves as the key
  // in Options.
  std::string name = word.substr(0, word.find('='));
  for (const char* o : c.options) {
    std::string option = o;
    if (option.substr(0, option.find('=')) == name) return name;
  }
  return "";
}

std::string usage() {
  std::string s;
  // The blanks are as wide as "usage: ", so the commands stand in one column.
  for (const Command& c : commands) s += (s.empty() ? "usage: " : "       ") + synopsis(c) + "\n";
  s += "       rpgtool --help | --version   (or -h, -V)\n";
  s += "       rpgtool COMMAND --help       (a name after -- may start with -)\n";
  return s;
}

// A command's part of the help: its synopsis, then its text indented below.
std::string commandHelp(const Command& c) {
  std::string s = "  " + synopsis(c).substr(8) + "\n";
  // Takes one line at a time up to its newline. Text without a final newline would make strchr
  // return null here.
  for (const char* line = c.help; *line;) {
    const char* end = std::strchr(line, '\n');
    s += "      " + std::string(line, end) + "\n";
    line = end + 1;
  }
  return s;
}

// What was written to standard output reached it: a failure there is the
// command's failure.
int finishOutput(int status) {
  // Standard output is buffered, so a full disk may show up only at the flush; ferror also catches
  // a write that failed earlier. Without this a command could report success though its output was
  // lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // errno may be 0 when the error is an older one, and EIO then stands in, so that the message
    // does not speak of success.
    int err = errno ? errno : EIO;
    std::fprintf(stderr, "rpgtool: standard output: cannot write: %s\n", std::strerror(err));
    return 1;
  }
  return status;
}

// Returns 2, the status for a bad command line, so callers can print and return in one statement.
int badCommandLine(const std::string& line) {
  std::fprintf(stderr, "rpgtool: %s\n", line.c_str());
  return 2;
}

// A single "-" is a name, not an option.
bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The words after the command: its names, "--" ending the options; --help
// or -h shows the command's help; any other option is refused.
int runCommand(const Command& c, const std::vector<std::string>& words) {
  Args names;
  Options given;
  bool options = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Once "--" has been seen this stays empty, and the tests below fall through to the names,
    // even for a word that starts with "-".
    std::string option = options && isOption(w) ? optionNamed(c, w) : "";
    if (!option.empty()) {
      std::string value;
      if (!takesValue(c, option)) {
        // A word longer than the option's name can only have come with "=", as in
        // "--without-programs=1".
        if (w.size() > option.size()) return badCommandLine(option + " takes no value");
        // Any text would do; it keeps a switch from being refused by the test for an empty value
        // below.
        value = "yes";
      } else if (w.size() > option.size()) {
        // Skips the name and the "=": "--page=site" has a name of 6 characters, so the value
        // starts at 7.
        value = w.substr(option.size() + 1);
      } else if (i + 1 < words.size()) {
        // The next word is the value whatever it looks like, even "--" or "--help", and raising i
        // keeps it from being read again as a name or option.
        value = words[++i];
      } else {
        return badCommandLine(option + " wants a value (rpgtool " + c.name + " --help shows its usage)");
      }
      if (value.empty()) return badCommandLine(option + " has an empty value");
      // Refused rather than letting the later value win silently.
      if (given.count(option)) return badCommandLine(option + " is given twice");
      given[option] = value;
    } else if (options && w == "--") {
      options = false;
    } else if (options && (w == "--help" || w == "-h")) {
      // Help is shown as soon as it is reached, before the names are counted, so "rpgtool pack
      // --help" works without any. A bad word in front of it is reported instead.
      std::fputs(("usage: " + synopsis(c) + "\n\n" + commandHelp(c) + "\n" + statusLine).c_str(), stdout);
      return finishOutput(0);
    } else if (options && isOption(w)) {
      return badCommandLine("unknown option \"" + w + "\" of " + c.name + " (rpgtool " + c.name +
                            " --help shows its usage)");
    } else {
      names.push_back(w);
    }
  }
  // The count is exact: the commands index their names without looking, and one too many is
  // refused rather than ignored.
  if (names.size() != c.names.size())
    return badCommandLine(synopsis(c).substr(8) + ": " + std::to_string(c.names.size()) + " name" +
                          (c.names.size() == 1 ? "" : "s") + " wanted, " + std::to_string(names.size()) +
                          " given (rpgtool " + c.name + " --help shows its usage)");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Tested before the slashes are removed. That loop stops at one character, so "game//" becomes
    // "game" while "/" stays the root folder.
    if (names[i].empty()) return badCommandLine(std::string(c.name) + ": " + c.names[i] + " is an empty name");
    // Folders are named in messages as given, without a trailing slash.
    while (names[i].size() > 1 && names[i].back() == '/') names[i].pop_back();
  }
  // Commands report trouble by throwing, so this is the one place where their messages get the
  // program's name in front.
  try {
    return finishOutput(c.run(names, given));
  } catch (const Failure& f) {
    std::fprintf(stderr, "rpgtool: %s\n", f.message.c_str());
    // Flushes what the command had printed and reports a failure there too, but its result is
    // dropped: the status of the Failure counts, for example 2 for a bad --programs list.
    finishOutput(1);
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rpgtool: out of memory\n");
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's own name, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "rpgtool: a command is wanted\n%s", usage().c_str());
    return 2;
  }
  const std::string& first = args[0];
  // These are looked at only as the first word; behind a command, runCommand deals with --help
  // itself.
  bool help = first == "--help" || first == "-h", version = first == "--version" || first == "-V";
  if (help || version) {
    if (args.size() > 1) return badCommandLine(first + " takes nothing after it: \"" + args[1] + "\"");
    if (version) {
      std::printf("rpgtool %s\n", RPG_VERSION);
    } else {
      std::string text = usage() + "\n";
      for (const Command& c : commands) text += commandHelp(c) + "\n";
      std::fputs((text + statusLine).c_str(), stdout);
    }
    // Help and version also go through the check of standard output, so a lost text gives status
    // 1.
    return finishOutput(0);
  }
  // The command's name is not passed on; runCommand gets the words behind it.
  for (const Command& c : commands)
    if (first == c.name) return runCommand(c, {args.begin() + 1, args.end()});
  // Reached when no command matched. Both cases end with status 2; they differ in which list the
  // user is sent to.
  if (isOption(first)) return badCommandLine("unknown option \"" + first + "\" (rpgtool --help lists the options)");
  return badCommandLine("unknown command \"" + first + "\" (rpgtool --help lists the commands)");
}
