// A sibling written with the game's own operations: draws a box while the
// colours are black, fades the game's palette in, waits for a key, answers
// "Quit" for Esc or "Won", and on the next line the time of day it saw.
#include <string>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "hosts/attach.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "rt/textfiles.h"

int main() {
  bool attached = attachToGame();
  if (!attached) {
    std::FILE* f = std::fopen("temp.loc", "wb");
    if (!f) return 1;
    std::fputs("alone\r\n", f);
    return std::fclose(f) == 0 ? 0 : 1;
  }
  try {
    resetProgramState();
    setGameDirectory(".");
    setPalette("");
    clearPage(screenPage());
    fillBox(10, 20, 109, 69, 7);
    fadeInPalette("palettes\\rpg");
    std::string key;
    while ((key = pollKey()).empty()) {
    }
    uint32_t now = machine().host().timeOfDay();
    FileHandle f = openForWriting("temp.loc");
    writeLine(f, key == keys::esc ? "Quit" : "Won");
    writeLine(f, std::to_string(now));
    closeFile(f);
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return 0;
}
