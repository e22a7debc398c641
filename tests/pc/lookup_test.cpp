// A game's file name found the same by the game and by rpgpc, the C library
// of its programs: both lookups over one table of names and one folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/files/gamefiles.h"
#include "rpgpc/rpgpc_lookup.h"
#include "tests/support/gamedir.h"

namespace {

struct Answer {
  PathStatus status;
  std::string rel;  // below the game directory; for a refused name, nothing
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  const char* names[] = {"found", "missing", "path not found"};
  return out << names[static_cast<int>(a.status)] << " \"" << a.rel << "\"";
}

Answer gameLookup(const std::string& name) {
  ResolvedPath r = resolveGameFile(name);
  if (r.status == PathStatus::pathNotFound) return {r.status, ""};
  return {r.status, r.hostPath.substr(gameDirectory().size() + 1)};
}

Answer rpgpcLookup(const std::string& name) {
  char path[4096];
  switch (rpgpc_lookup_game_file(name.c_str(), path, sizeof path)) {
    case RPGPC_FOUND: return {PathStatus::found, path + 2};  // after "./"
    case RPGPC_MISSING: return {PathStatus::missing, path + 2};
    case RPGPC_PATH_NOT_FOUND: break;
  }
  return {PathStatus::pathNotFound, ""};
}

TEST(GameNames, TheGameAndItsProgramsFindEveryNameAlike) {
  TempDir game;
  for (const char* f : {"saves/p1.nfo", "map/RPG.MAP", "map/Rpg.Map", "GRAPHICS/kv.pic",
                        "Graphics/title.pic", "caf\xc3\xa9.pic", "\xe9t\xe9.txt"})
    writeFile(game.path(), f, f);
  ASSERT_EQ(symlink("saves", (game / "linked").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (game / "gone").c_str()), 0);

  const PathStatus found = PathStatus::found, missing = PathStatus::missing,
                   refused = PathStatus::pathNotFound;
  struct Case {
    const char* name;
    Answer answer;
  };
  const Case cases[] = {
      // As written, or folded.
      {"saves\\p1.nfo", {found, "saves/p1.nfo"}},
      {"SAVES\\P1.NFO", {found, "saves/p1.nfo"}},
      {"Saves\\p1.NFO", {found, "saves/p1.nfo"}},
      // Several candidates: the name as written, else the first in byte order.
      {"map\\Rpg.Map", {found, "map/Rpg.Map"}},
      {"map\\rpg.map", {found, "map/RPG.MAP"}},
      {"graphics\\kv.pic", {found, "GRAPHICS/kv.pic"}},
      {"graphics\\title.pic", {missing, "GRAPHICS/title.pic"}},
      // Bytes beyond ASCII are never folded.
      {"CAF\xc3\xa9.PIC", {found, "caf\xc3\xa9.pic"}},
      {"caf\xc3\x89.pic", {missing, "caf\xc3\x89.pic"}},
      {"\xc9T\xc9.TXT", {missing, "\xc9T\xc9.TXT"}},
      // "." and "..".
      {".\\saves\\p1.nfo", {found, "saves/p1.nfo"}},
      {"saves\\.\\p1.nfo", {found, "saves/p1.nfo"}},
      {"...", {missing, "..."}},
      {".", {refused, ""}},
      {".\\", {refused, ""}},
      {"saves\\.", {refused, ""}},
      {"..", {refused, ""}},
      {"..\\saves\\p1.nfo", {refused, ""}},
      {"saves\\..\\saves\\p1.nfo", {refused, ""}},
      // Separators.
      {"saves/p1.nfo", {found, "saves/p1.nfo"}},
      {"saves\\\\p1.nfo", {found, "saves/p1.nfo"}},
      {"saves\\p1.nfo\\", {found, "saves/p1.nfo"}},
      {"saves\\", {found, "saves"}},
      {"\\saves\\p1.nfo", {refused, ""}},
      {"/saves/p1.nfo", {refused, ""}},
      {"c:saves\\p1.nfo", {refused, ""}},
      {"saves\\p1:nfo", {refused, ""}},
      {"", {refused, ""}},
      // Links: to a folder, a folder; a dangling one, a file.
      {"LINKED\\p1.nfo", {found, "linked/p1.nfo"}},
      {"gone", {found, "gone"}},
      // Missing files and folders.
      {"saves\\p2.nfo", {missing, "saves/p2.nfo"}},
      {"SAVES\\P2.NFO", {missing, "saves/P2.NFO"}},
      {"none\\p1.nfo", {refused, ""}},
      {"saves\\p1.nfo\\x", {refused, ""}},
  };
  const std::string before = gameDirectory();
  setGameDirectory(game.path());
  {
    InDirectory inGame(game.path());  // rpgpc's game directory is the current one
    for (const auto& c : cases) {
      EXPECT_EQ(gameLookup(c.name), c.answer) << "the game's lookup of \"" << c.name << "\"";
      EXPECT_EQ(rpgpcLookup(c.name), c.answer) << "rpgpc's lookup of \"" << c.name << "\"";
    }
  }
  setGameDirectory(before);
}

}  // namespace
