// A game directory read as the program reads it: its files found by the
// game's own lookup and loaded into the program's blocks, for the picture
// of the whole world and the check (check.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/files/gamefiles.h"
#include "tools/rpgtool/forms.h"

class BareMachine;

namespace rpgtool {

// The whole world, 1024 x 1024 RGB: each cell as the map view draws it
// (base tile frame 0, then the map tile over it when the value is above
// 10), through the game's palette. Fails like the program on bad files.
struct WorldPicture {
  Bytes rgb;  // 1024 x 1024 x 3
};
WorldPicture drawWorld(const std::string& gameDir);

// ---- the pieces the check shares

// A game file as the program finds it: its DOS name, the path named in
// messages, and its bytes (or why they could not be read).
struct FoundFile {
  std::string dosName;
  std::string shown;
  PathStatus status = PathStatus::missing;
  std::optional<Bytes> bytes;
  std::string readError;
};

// Makes m the machine and dir the game directory of a clean program.
void useGame(const std::string& dir, BareMachine& m);
FoundFile findGameFile(const std::string& dir, const std::string& dosName);
// A host path below the game directory, named from the directory as given.
std::string asGiven(const std::string& dir, const std::string& hostPath);
std::string slashed(std::string dosName);  // '\' to '/'
// Why an image file cannot be loaded into a block of this size, or "".
std::string loadFault(const Bytes& b, std::size_t block);

}  // namespace rpgtool
