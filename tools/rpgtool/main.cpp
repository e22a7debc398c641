// rpgtool: a game's data files to files people edit and back, the picture
// of the whole world, and a check of a game directory.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rpgtool/game.h"
#include "tools/rpgtool/tree.h"

using namespace rpgtool;

namespace {

const char usage[] =
    "usage: rpgtool unpack GAME_DIR SRC_DIR\n"
    "       rpgtool pack SRC_DIR GAME_DIR\n"
    "       rpgtool world GAME_DIR OUT.png\n"
    "       rpgtool check GAME_DIR\n"
    "       rpgtool --help\n";

const char help[] =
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
    "                            program would end with a fatal error) and warnings.\n"
    "                            Exit status 1 when there is an error.\n"
    "      rpgtool check build/demo-game\n"
    "\n"
    "Exit status: 0 done, 1 a file was refused or an error found, 2 a bad command line.\n";

int check(const std::string& dir) {
  int errors = 0, warnings = 0;
  for (const auto& f : checkGame(dir)) {
    std::printf("%s: %s: %s\n", f.file.c_str(), f.error ? "error" : "warning", f.text.c_str());
    (f.error ? errors : warnings) += 1;
  }
  std::printf("%s: %d error%s, %d warning%s\n", dir.c_str(), errors, errors == 1 ? "" : "s", warnings,
              warnings == 1 ? "" : "s");
  return errors ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Folders are named in messages as given, without a trailing slash.
  for (std::size_t i = 1; i < args.size(); ++i)
    while (args[i].size() > 1 && args[i].back() == '/') args[i].pop_back();
  try {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::fputs(usage, stdout);
      std::fputs(help, stdout);
    } else if (args.size() == 3 && args[0] == "unpack") {
      writeNewTree(args[2], unpackTree(readTree(args[1])));
    } else if (args.size() == 3 && args[0] == "pack") {
      writeTree(args[2], packTree(readTree(args[1]), args[1]));
    } else if (args.size() == 3 && args[0] == "world") {
      WorldPicture w = drawWorld(args[1]);
      replaceFile(args[2], encodeRgbPng(1024, 1024, w.rgb), false);
    } else if (args.size() == 2 && args[0] == "check") {
      return check(args[1]);
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  } catch (const Failure& f) {
    std::fprintf(stderr, "rpgtool: %s\n", f.message.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rpgtool: out of memory\n");
    return 1;
  }
  return 0;
}
