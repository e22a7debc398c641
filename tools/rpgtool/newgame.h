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

// Writes the skeleton as the new folder dir (which may exist only when
// empty): the sources of a small game, its programs and a README.
void newGame(const std::string& dir);

}  // namespace rpgtool
