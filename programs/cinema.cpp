// cinema N: scene N of the intro, a picture and a few lines of story.
#include <string>
#include <vector>

#include "programs/common.h"
#include "programs/siblings.h"
#include "gfx/console.h"
#include "rt/textops.h"

namespace {

const std::vector<std::string> story[7] = {
    {"Long ago the Isle of Dawn woke", "each morning to a sun that rose", "out of a calm sea."},
    {"Then the sea turned grey.", "Storms came down from the north,", "and the sun stayed under."},
    {"In the castle by the road", "the old king asked for anyone", "brave enough to find out why."},
    {"Wren, a fisher's child,", "answered. Nobody else did."},
    {"In the villages they talk of", "cold breath from a cave", "in the eastern hills."},
    {"Bandits walk the southern dunes,", "and stranger things than bandits."},
    {"The road starts at the castle.", "Find the cave.", "Bring back the dawn."},
};

// A scene stays this long unless a key ends it.
constexpr int sceneFrames = 420;

}  // namespace

void runCinema(const std::string& scene) {
  double n = parseNumber(scene);
  if (!(n >= 1 && n <= 7) || n != static_cast<int>(n)) return;
  int k = static_cast<int>(n);
  blankScreen();
  showPicture("scenes\\scene" + std::to_string(k) + ".pic");
  const auto& lines = story[k - 1];
  int y = 196 - 12 * static_cast<int>(lines.size());
  for (const auto& line : lines) {
    drawPlain(centred(line), y, line);
    y += 12;
  }
  flushKeyboard();
  showScreen();
  pause(sceneFrames, true);
  hideScreen();
}
