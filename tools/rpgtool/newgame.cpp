/*
 * Builds the new game's tree in memory from the file table linked into the program, then hands it
 * to writeNewTree, which refuses a folder that is not empty.
 */
#include "tools/rpgtool/newgame.h"

#include <set>

#include "tools/rpgtool/tree.h"

namespace rpgtool {

void newGame(const std::string& dir) {
  Tree tree;
  std::set<std::string> folders;
  for (std::size_t i = 0; i < skeletonFileCount; ++i) {
    const EmbeddedFile& f = skeletonFiles[i];
    std::string name = f.name;
    // "a/b/c" adds "a" and "a/b"; the set drops repeats.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      folders.insert(name.substr(0, slash));
    tree.files.push_back({name, Bytes(f.bytes, f.bytes + f.size), f.executable});
  }
  // Sorted names put every folder before the folders inside it.
  tree.folders.assign(folders.begin(), folders.end());
  writeNewTree(dir, tree);
}

}  // namespace rpgtool
