// cinema N: scene N of the description's scenes (scenes.toml), a picture
// and a few lines of story.
#include <string>
#include <vector>

#include "gfx/console.h"
#include "programs/common.h"
#include "programs/siblings.h"
#include "rt/textops.h"

void runCinema(const std::string& scene) {
  Description d;
  if (!loadDescription(d)) return;
  double n = parseNumber(scene);
  int count = static_cast<int>(d.scenes.size());
  if (!(n >= 1 && n <= count) || n != static_cast<int>(n)) return;
  const Scene& s = d.scenes[static_cast<std::size_t>(n) - 1];
  blankScreen();
  showPicture(s.picture);
  int y = 196 - 12 * static_cast<int>(s.lines.size());
  for (const auto& line : s.lines) {
    drawPlain(centred(line), y, line);
    y += 12;
  }
  flushKeyboard();
  showScreen();
  pause(s.frames, true);
  hideScreen();
}
