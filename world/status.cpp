/*
 * Writes the position to the hand-off, runs the stats program, then acts on the item read back.
 */
#include "world/status.h"

#include "gfx/console.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/textops.h"
#include "world/handoff.h"

void openStatusScreen() {
  fadeDown(100);
  clearPage(screenPage());
  writeHandOffPosition();
  runCommand("stats");
  setPalette("");
  state.linkRecord = fixedWidth(readHandOffItem());
  // Quitting returns early, so neither the keyboard flush nor the fade-in request happens.
  if (substring(state.linkRecord, 1, 4) == "quit") {
    clearPage(screenPage());
    state.playerX = -1;
    return;
  }
  flushKeyboard();
  state.fadeInPending = 1;
}
