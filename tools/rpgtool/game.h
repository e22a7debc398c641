// A game directory read as the program reads it: the picture of the whole
// world, and the check of everything the program would stumble on.
#pragma once

#include <string>
#include <vector>

#include "tools/rpgtool/forms.h"

namespace rpgtool {

// The whole world, 1024 x 1024 RGB: each cell as the map view draws it
// (base tile frame 0, then the map tile over it when the value is above
// 10), through the game's palette. Fails like the program on bad files.
struct WorldPicture {
  Bytes rgb;  // 1024 x 1024 x 3
};
WorldPicture drawWorld(const std::string& gameDir);

struct Finding {
  bool error;  // the program would end with a fatal error on it
  std::string file;
  std::string text;
};
std::vector<Finding> checkGame(const std::string& gameDir);

}  // namespace rpgtool
