// At build time: the desktop entry of a game, its menu name the game's own
// ([game] name of its game.toml), from a template whose line Name= holds
// @RPG_GAME_NAME@.
//
//   rpg_desktop_entry TEMPLATE GAME_DIR FALLBACK OUT
//
// FALLBACK names the entry when the game gives no name of its own.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "programs/description.h"

namespace {

// A desktop entry's string value: one line, its backslashes escaped, no
// control character.
std::string entryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: rpg_desktop_entry TEMPLATE GAME_DIR FALLBACK OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "rpg_desktop_entry: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string folder = std::filesystem::path(argv[2]).filename().string();
  std::string name = readGameInfo(argv[2]).name;
  if (name.empty() || name == folder) name = argv[3];
  std::string entry = text.str();
  const std::string marker = "@RPG_GAME_NAME@";
  for (std::size_t at; (at = entry.find(marker)) != std::string::npos;)
    entry.replace(at, marker.size(), entryValue(name));
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << entry;
  out.close();
  if (!out) {
    std::fprintf(stderr, "rpg_desktop_entry: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
