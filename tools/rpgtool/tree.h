// Whole folders: a game directory to its sources and back, read whole and
// written so that a failure leaves nothing half-made.
#pragma once

#include <string>
#include <vector>

#include "tools/rpgtool/forms.h"

namespace rpgtool {

struct TreeFile {
  std::string name;  // below the root, '/' between folders
  Bytes bytes;
  bool executable = false;
};

struct Tree {
  std::vector<std::string> folders;  // every folder below the root, parents first
  std::vector<TreeFile> files;       // sorted by name
  std::vector<std::string> warnings;  // what packing it noted, one a line
};

// Every folder and regular file below root.
Tree readTree(const std::string& root);

// The game's files to their sources; root names the game in messages.
Tree unpackTree(const Tree& game);
// Sources back to game files; root names the sources in messages. A
// paletted picture whose palette is not the game's is noted in warnings.
Tree packTree(const Tree& sources, const std::string& root);

// Writes a tree as a new folder root (which may exist only when empty):
// made beside it under a temporary name and renamed into place at the end.
void writeNewTree(const std::string& root, const Tree& tree);
// Writes a tree into root: a new root as writeNewTree does; into an existing
// one each file replaces its namesake whole, other files stay.
void writeTree(const std::string& root, const Tree& tree);

// A whole file, or a failure naming it.
Bytes readWhole(const std::string& path);
// A file replaced whole: written beside it, flushed, renamed over it.
void replaceFile(const std::string& path, const Bytes& bytes, bool executable);

}  // namespace rpgtool
