// The check of a game's description against the game's other files: the
// pictures it names, the map's link records and cells, the foes' strips
// and the scenes the game asks for.
#pragma once

#include <string>
#include <vector>

#include "programs/description.h"

namespace rpgtool {

// Adds to findings what the game's files say against d, for each standard
// program the game has none of its own of (a game's own program reads what
// it likes). The game's files are found as the game finds them.
void checkDescription(const std::string& gameDir, const Description& d, std::vector<::Finding>& findings);

}  // namespace rpgtool
