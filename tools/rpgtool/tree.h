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

// rpgtool palette: the indexed pictures of the sources (their PNGs) whose
// palette is not the game's .gpl, given it with their indices kept: the
// files to write back, and a line for each picture changed or left.
Tree repaletteTree(const Tree& sources, const std::string& root, std::vector<std::string>& said);

// Writes a tree as a new folder root (which may exist only when empty):
// made beside it under a temporary name and renamed into place at the end.
void writeNewTree(const std::string& root, const Tree& tree);
// Writes a tree into root: a new root as writeNewTree does; into an existing
// one each file replaces its namesake whole, other files stay.
void writeTree(const std::string& root, const Tree& tree);

// The most rpgtool reads of one file of a tree (a game or its sources),
// and the deepest folder it reads there (a folder right below the root is
// one deep). Both bound the memory and the time of a tree made hostile.
constexpr std::size_t largestTreeFile = std::size_t{64} << 20;
constexpr int deepestFolder = 64;

// What a file holds as far as it is read: at most its first most bytes,
// and its whole length.
struct FilePrefix {
  Bytes bytes;
  uint64_t size = 0;
};
// A regular file (reached through links, as the program reaches the
// game's files), at most its first most bytes. Anything but a regular
// file is refused by name before it is read (a FIFO is never waited on,
// a device never opened); with largest (the kind of file, "an image file"),
// so is a file longer than most.
FilePrefix readFilePrefix(const std::string& path, std::size_t most, const char* largest = nullptr);
// What a file's mode makes it, for messages: "a FIFO", "a folder", ...
const char* whatIs(unsigned mode);
// Refused as a bad command line (status 2), before anything is read or
// written: an output folder that is the input folder or lies inside it,
// and an output file that is an input file. what names the input:
// "the sources", "the game's file".
void refuseOutputInside(const std::string& output, const std::string& input, const char* what);
void refuseSameFile(const std::string& output, const std::string& input, const char* what);

// A file replaced whole: written beside it, flushed, renamed over it. What
// is there must be a regular file or nothing.
void replaceFile(const std::string& path, const Bytes& bytes, bool executable);

}  // namespace rpgtool
