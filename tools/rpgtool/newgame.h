// rpgtool new: the skeleton of a new game, carried in the program itself so
// that an installed rpgtool needs nothing beside it.
#pragma once

#include <cstddef>
#include <string>

namespace rpgtool {

struct EmbeddedFile {
  const char* name;  // below the new folder, '/' between folders
  const unsigned char* bytes;
  std::size_t size;
  bool executable;
};
// The skeleton's files, sorted by name (made at build time from
// tools/rpgtool/skeleton and the demo game's art).
extern const EmbeddedFile skeletonFiles[];
extern const std::size_t skeletonFileCount;

// The templates of a game's own programs that a new game also gets: each
// replaces the standard program of its name.
struct OwnPrograms {
  bool c = false;       // the battle, programs/fight.c on the rpgpc library
  bool python = false;  // the status screen, programs/stats.py on its module
};
// Parses new's --programs list ("c", "python", "c,python"); throws a
// Failure of status 2 naming a word it does not know.
OwnPrograms parseOwnPrograms(const std::string& list);

// Writes the skeleton as the new folder dir (which may exist only when
// empty): the sources of a small game that plays on the standard programs
// from its description, a README, and the chosen programs' templates with
// their build (programs/).
void newGame(const std::string& dir, const OwnPrograms& programs = {});
// Whether the skeleton's file of that name belongs in a new game with these
// programs: programs/ only with one of them, its .c and .py with theirs.
bool inNewGame(const std::string& name, const OwnPrograms& programs);

}  // namespace rpgtool
