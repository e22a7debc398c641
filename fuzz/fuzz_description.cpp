// Arbitrary bytes as one file of a game's description (the first byte
// picks which), read with its references judged, and as the lines of a
// player's record read for its state and written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/description.h"
#include "programs/playerstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* file = descriptionFiles[data[0] % std::size(descriptionFiles)];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Description d;
  std::vector<Finding> faults;
  readDescriptionTexts({{file, text}}, "fuzz", d, faults);
  for (const Finding& f : faults) (void)describeFinding(f);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  PlayerState s = readPlayerState(lines, d);
  writePlayerState(lines, s);
  PlayerState again = readPlayerState(lines, d);
  if (again.gold != s.gold || again.items != s.items || again.flags != s.flags) __builtin_trap();
  for (int level = 1; level <= d.levels.max; ++level) (void)attackAt(d, level, s);
  return 0;
}
