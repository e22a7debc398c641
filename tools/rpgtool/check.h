// The check of a game directory: everything the program would stumble on,
// read as the program reads it.
#pragma once

#include <string>
#include <vector>

namespace rpgtool {

struct Finding {
  bool error;  // the program would end with a fatal error on it
  std::string file;
  std::string text;
  bool note = false;  // neither: what will happen instead (a standard program runs)
};
std::vector<Finding> checkGame(const std::string& gameDir);

}  // namespace rpgtool
