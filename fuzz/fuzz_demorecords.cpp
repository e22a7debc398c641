// Arbitrary bytes as the player record and as the hand-off file, read as
// the demo's programs read them: the hero's values, written back, and the
// position. Nothing may end the program or leave the columns' ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/common.h"
#include "fuzz/run_folder.h"
#include "hosts/bare_machine.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static BareMachine m;
  m.keepConsole = false;
  setMachine(&m);
  setGameDirectory(fuzzing::folder());
  fuzzing::put("p1.nfo", data, size);
  fuzzing::put("temp.loc", data, size);
  std::vector<std::string> lines;
  std::string problem;
  if (readRecordLines("p1.nfo", recordLines, lines, problem)) {
    Hero h = heroOf(lines);
    if (h.level < 1 || h.level > 99 || h.hp < 0 || h.hp > h.hpMax || h.hpMax > 9999 || h.mp < 0 ||
        h.mp > h.mpMax || h.mpMax > 999)
      std::abort();
    putHero(lines, h);
    if (heroOf(lines).hpMax != h.hpMax) std::abort();
  }
  if (readRecordLines("temp.loc", 2, lines, problem)) {
    int x = columnNumber(lines[0], 1, 255, -1, 99);
    if (x < -1 || x > 99) std::abort();
  }
  return 0;
}
