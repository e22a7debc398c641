// F12's picture: the PC's screen as the window shows it, without the
// window's signs, in a PNG file of its own. No SDL here.
#pragma once

#include <string>

#include "pc/machine.h"

struct Screenshot {
  std::string name;  // rpg-DATE-TIME-N, as the trace names it
  std::string path;  // FOLDER/NAME.png
};

// Writes the screen into folder (made when missing) under the first
// rpg-DATE-TIME-N.png not there yet, N counted on from number. False with
// why; shot names the file either way.
bool writeScreenshot(const Machine& m, const std::string& folder, int& number, Screenshot& shot,
                     std::string& why);
