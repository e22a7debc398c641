/*
 * Starts a new game from skeleton files built into the program. parseOwnPrograms turns the
 * option's list into flags, inNewGame uses them to choose among the files, and newGame gathers the
 * chosen ones with their folders into a tree. The tree is complete in memory before writeNewTree
 * puts it on disk.
 */
#include "tools/rpgtool/newgame.h"

#include <set>

#include "tools/rpgtool/tree.h"

namespace rpgtool {

OwnPrograms parseOwnPrograms(const std::string& list) {
  OwnPrograms p;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    // An empty word is refused like an unknown one, so "c," and "c,,python" fail, while "c,c"
    // passes.
    std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "c") {
      p.c = true;
    } else if (word == "python") {
      p.python = true;
    } else {
      std::string why = "--programs: \"";
      why.append(word).append("\" is none of c, python (a list: --programs=c,python)");
      throw Failure{why, 2};
    }
    if (comma == std::string::npos) return p;
    start = comma + 1;
  }
}

namespace {

bool inSkeleton(const std::string& name) {
  for (std::size_t i = 0; i < skeletonFileCount; ++i)
    if (name == skeletonFiles[i].name) return true;
  return false;
}

}  // namespace

bool inNewGame(const std::string& name, const OwnPrograms& programs) {
  // Files outside programs/ belong to every new game.
  if (name.rfind("programs/", 0) != 0) return true;
  if (endsWith(name, ".c")) return programs.c;
  if (endsWith(name, ".py")) return programs.python;
  // A program's script (fight.script) comes with its program.
  if (endsWith(name, ".script")) {
    // Cuts the 7 characters of ".script".
    std::string stem = name.substr(0, name.size() - 7);
    return (programs.c && inSkeleton(stem + ".c")) || (programs.python && inSkeleton(stem + ".py"));
  }
  // Other files there come with either choice.
  return programs.c || programs.python;
}

void newGame(const std::string& dir, const OwnPrograms& programs) {
  Tree tree;
  std::set<std::string> folders;
  for (std::size_t i = 0; i < skeletonFileCount; ++i) {
    const EmbeddedFile& f = skeletonFiles[i];
    std::string name = f.name;
    if (!inNewGame(name, programs)) continue;
    // For "a/b/c" this adds "a" and "a/b".
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      folders.insert(name.substr(0, slash));
    tree.files.push_back({name, Bytes(f.bytes, f.bytes + f.size), f.executable});
  }
  // Sorted names put every folder before the folders inside it.
  tree.folders.assign(folders.begin(), folders.end());
  writeNewTree(dir, tree);
}

}  // namespace rpgtool
