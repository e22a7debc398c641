/*
 * Sets up the screen and the random numbers, then goes round the title menu until Quit ends the
 * program. The menu leaves its result in state.titleChoice, which the main loop reads once Enter
 * is pressed. The slot screen is kept in frameBuffer ahead of time, because the curtain uncovers
 * what is there.
 */
#include "flow/program.h"

#include <memory>
#include <string>

#include "flow/slots.h"
#include "gfx/transitions.h"
#include "gfx/console.h"
#include "gfx/text.h"
#include "pc/machine.h"
#include "rt/clock.h"
#include "rt/errors.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/trace.h"

namespace {
constexpr int16_t chooseBegin = 0, chooseQuit = 1, chooseNothing = 2;

struct TitleEntry {
  int x, y;
  const char* text;
};
constexpr TitleEntry beginEntry{139, 150, "Begin"};
constexpr TitleEntry quitEntry{143, 170, "Quit"};

void drawEntry(const TitleEntry& e, bool highlighted) {
  if (highlighted)
    drawGradientText(e.x, e.y, e.text, 63, 48, 47, 32);
  else
    drawGradientText(e.x, e.y, e.text, 31, 16, 15, 0);
}

// The title picture passes through a block of its own, never frameBuffer.
void showTitlePicture() {
  auto block = std::make_unique<uint8_t[]>(titleBlockBytes);
  loadImageFile(gameFiles::titlePicture, block.get(), titleBlockBytes);
  copyPage(block.get(), screenPage());
}

void runTitleMenu() {
  bool firstPoll = true;
  for (;;) {
    if (firstPoll) traceEvent("title");
    firstPoll = false;
    std::string key = pollKey();
    // With two entries, up and down both switch: 0 to 1, 1 to 0. After Esc the value 2 gives 3 % 2
    // = 1, Quit.
    if (key == keys::up || key == keys::down)
      state.titleChoice = static_cast<int16_t>((state.titleChoice + 1) % 2);
    // Esc only takes the highlight off both entries; Enter still ends the menu, and the title is
    // then shown afresh.
    if (key == keys::esc) state.titleChoice = chooseNothing;
    if (!key.empty()) {
      drawEntry(beginEntry, state.titleChoice == chooseBegin);
      drawEntry(quitEntry, state.titleChoice == chooseQuit);
    }
    if (key == keys::enter) return;
  }
}
}  // namespace

void programMain() {
  // The long-lived blocks: tileSheet, tileMap and minimapSprite live in
  // state itself; slotNames start empty.
  for (auto& name : state.slotNames) name.clear();
  allocateFrameBuffer();
  setGraphicsMode();
  seedRandom(clockSeconds());
  setPalette("");
  prepareSlotScreen();
  for (;;) {
    state.titleChoice = chooseBegin;
    showTitlePicture();
    drawEntry(beginEntry, true);
    drawGradientText(111, 160, "View Credits", 21, 6, 15, 0);
    drawEntry(quitEntry, false);
    fadeInPalette(gameFiles::palette);
    runTitleMenu();
    if (state.titleChoice == chooseBegin) {
      curtainTransition();
      chooseSlot();
      // The game may have changed the saves and frameBuffer, so the slot screen is made again for
      // the next curtain.
      prepareSlotScreen();
    }
    fadeDown(100);
    if (state.titleChoice == chooseQuit) endProgram();
    clearPage(screenPage());
  }
}
