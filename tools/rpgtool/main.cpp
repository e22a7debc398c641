// rpgtool: a game's data files to files people edit and back, the picture
// of the whole world, and a check of a game directory.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rpgtool/check.h"
#include "tools/rpgtool/game.h"
#include "tools/rpgtool/newgame.h"
#include "tools/rpgtool/pngcodec.h"
#include "tools/rpgtool/tree.h"

using namespace rpgtool;

namespace {

const char usage[] =
    "usage: rpgtool unpack GAME_DIR SRC_DIR\n"
    "       rpgtool pack SRC_DIR GAME_DIR\n"
    "       rpgtool world GAME_DIR OUT.png\n"
    "       rpgtool check GAME_DIR\n"
    "       rpgtool new DIR\n"
    "       rpgtool --help | --version\n";

const char helpText[] =
    "\n"
    "  unpack GAME_DIR SRC_DIR   every data file of the game to a form people edit,\n"
    "                            in the new folder SRC_DIR, keeping the folders:\n"
    "                              image files      -> FILE.png (indexed colour, the\n"
    "                                                  game's palette)\n"
    "                              palette files    -> FILE.gpl (GIMP palette)\n"
    "                              map/rpg.pmp      -> rpg.pmp.png (8 x 8 tiles of 16 x 16)\n"
    "                              map/rpg.map      -> rpg.map.txt (64 rows of 64 cells)\n"
    "                              map/rpg.lnk      -> rpg.lnk.txt (column row \"record\")\n"
    "                              everything else  -> as it is (\".raw\" added where the\n"
    "                                                  name would read as a form)\n"
    "                            and FILE.info beside a form for what it cannot show.\n"
    "      rpgtool unpack build/demo-game my-game-src\n"
    "\n"
    "  pack SRC_DIR GAME_DIR     the sources back to the game's files, byte for byte as\n"
    "                            unpack found them; a source that does not parse is\n"
    "                            refused, naming the file, line or pixel, and nothing is\n"
    "                            written. Files of GAME_DIR without a source stay.\n"
    "      rpgtool pack demo/game build/demo-game\n"
    "\n"
    "  world GAME_DIR OUT.png    the whole world as one 1024 x 1024 picture, each cell\n"
    "                            drawn as the map view draws it.\n"
    "      rpgtool world build/demo-game world.png\n"
    "\n"
    "  check GAME_DIR            reads the game as the program would and reports what\n"
    "                            it would stumble on, one line per finding: errors (the\n"
    "                            program would end with a fatal error, or a file no\n"
    "                            game file can be: a FIFO, a device, an image file\n"
    "                            longer than 65542 bytes) and warnings (bytes after a\n"
    "                            file's data part, which the game never reads).\n"
    "                            Exit status 1 when there is an error.\n"
    "      rpgtool check build/demo-game\n"
    "\n"
    "  new DIR                   a new game to make one's own, in the new folder DIR:\n"
    "                            the sources of a small game (src/), its battle in C\n"
    "                            and its status screen in Python (programs/), and a\n"
    "                            README of the three commands that build, pack and play it.\n"
    "      rpgtool new my-game\n"
    "\n"
    "Exit status: 0 done, 1 a file was refused or an error found, 2 a bad command line.\n";

using Args = std::vector<std::string>;  // the command's own words

int help(const Args&) {
  std::fputs(usage, stdout);
  std::fputs(helpText, stdout);
  return 0;
}

int version(const Args&) {
  std::printf("rpgtool %s\n", RPG_VERSION);
  return 0;
}

int unpack(const Args& a) {
  writeNewTree(a[1], unpackTree(readTree(a[0])));
  return 0;
}

int pack(const Args& a) {
  Tree game = packTree(readTree(a[0]), a[0]);
  for (const auto& w : game.warnings) std::fprintf(stderr, "rpgtool: %s\n", w.c_str());
  writeTree(a[1], game);
  return 0;
}

int world(const Args& a) {
  replaceFile(a[1], encodeRgbPng(1024, 1024, drawWorld(a[0]).rgb), false);
  return 0;
}

int makeNew(const Args& a) {
  newGame(a[0]);
  return 0;
}

int check(const Args& a) {
  const std::string& dir = a[0];
  int errors = 0, warnings = 0;
  for (const auto& f : checkGame(dir)) {
    std::printf("%s: %s: %s\n", f.file.c_str(), f.error ? "error" : "warning", f.text.c_str());
    (f.error ? errors : warnings) += 1;
  }
  std::printf("%s: %d error%s, %d warning%s\n", dir.c_str(), errors, errors == 1 ? "" : "s", warnings,
              warnings == 1 ? "" : "s");
  return errors ? 1 : 0;
}

// Each command: its name, how many words follow it, and what it does (the
// exit status).
struct Command {
  const char* name;
  std::size_t words;
  int (*run)(const Args& words);
};

const Command commands[] = {
    {"unpack", 2, unpack},
    {"pack", 2, pack},
    {"world", 2, world},
    {"check", 1, check},
    {"new", 1, makeNew},
    {"--help", 0, help},
    {"-h", 0, help},
    {"--version", 0, version},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Folders are named in messages as given, without a trailing slash.
  for (std::size_t i = 1; i < args.size(); ++i)
    while (args[i].size() > 1 && args[i].back() == '/') args[i].pop_back();
  const Command* command = nullptr;
  for (const Command& c : commands)
    if (!args.empty() && args[0] == c.name) command = &c;
  if (!command || args.size() != command->words + 1) {
    if (!args.empty() && !command) std::fprintf(stderr, "rpgtool: unknown command \"%s\"\n", args[0].c_str());
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    return command->run(Args(args.begin() + 1, args.end()));
  } catch (const Failure& f) {
    std::fprintf(stderr, "rpgtool: %s\n", f.message.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rpgtool: out of memory\n");
    return 1;
  }
}
