/*
 * Runs the walk over the map as a loop of drawing, events and input. Each pass draws the move
 * chosen by the pass before, handles encounters, links and Esc, then reads the keyboard and moves
 * the player. The passes communicate through the global state: movePlayer changes the position at
 * once, and the next mapStep scrolls the view to it.
 */
#include "world/maploop.h"

#include "gfx/console.h"
#include "pc/machine.h"
#include "rt/clock.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "world/cells.h"
#include "world/encounters.h"
#include "world/links.h"
#include "world/mapfiles.h"
#include "world/mapview.h"
#include "world/status.h"
#include "world/tileanim.h"

namespace {
constexpr int16_t escCode = 1, upCode = 72, leftCode = 75, rightCode = 77, downCode = 80;

// The five drawings of a step: the offset runs from the old cell to the new.
void animateStep(int16_t& offset, int16_t from) {
  int16_t step = from > 0 ? -4 : 4;
  // Zero has to be drawn too, so the test follows the drawing: 16, 12, 8, 4, 0. A start that is no
  // multiple of 4 would never end.
  for (int16_t s = from;; s = static_cast<int16_t>(s + step)) {
    offset = s;
    drawMapView();
    if (s == 0) break;
  }
}
}  // namespace

void runMapLoop() {
  loadMapFiles();
  state.animClockStart = clockSeconds();
  // Makes the first pass scroll in from the left cell, though the player has not moved.
  state.moveDirection = direction::right;
  state.scanCode = 0;
  state.fadeInPending = 1;
  state.facing = direction::right;
  for (;;) {
    mapStep();
    if (state.bufferReleased == 1) {
      allocateFrameBuffer();
      state.bufferReleased = 0;
    }
    // Tested before movePlayer, which could wrap -1 back onto the map.
    if (state.playerX == -1) return;
    state.scanCode = machine().readKeyboardPort();
    state.moveDirection = direction::none;
    tickTileAnimation();
    movePlayer();
  }
}

void mapStep() {
  if (state.moveDirection != direction::none) state.facing = state.moveDirection;
  state.scrollX = 0;
  state.scrollY = 0;
  {
    StepDrawings drawings(state.moveDirection != direction::none);
    switch (state.moveDirection) {
      case direction::right: animateStep(state.scrollX, 16); break;
      case direction::left: animateStep(state.scrollX, -16); break;
      case direction::up: animateStep(state.scrollY, -16); break;
      case direction::down: animateStep(state.scrollY, 16); break;
      default: break;
    }
    // A standing view is redrawn only for a new animation frame.
    if (state.moveDirection == direction::none && state.animFrame != state.prevAnimFrame)
      drawMapView();
  }
  // Comes after the drawing, so the first view is already there when the palette fades in.
  if (state.fadeInPending == 1) {
    fadeInPalette(gameFiles::palette);
    state.fadeInPending = 0;
  }
  // Only the battle's answer ends the step here, not a column of -1 it began with.
  if (rollEncounter()) return;
  followMapLinks();
  if (state.scanCode == escCode) openStatusScreen();
}

void movePlayer() {
  int x = state.playerX, y = state.playerY;
  if (state.scanCode == rightCode && cellAt(x + 1, y) > 30) {
    state.playerX = static_cast<int16_t>(wrapCell(x + 1));
    state.moveDirection = direction::right;
  }
  // Adding 63 is one step back modulo 64: from column 0 it gives 63.
  if (state.scanCode == leftCode && cellAt(x + 63, y) > 30) {
    state.playerX = static_cast<int16_t>(wrapCell(x + 63));
    state.moveDirection = direction::left;
  }
  if (state.scanCode == upCode && cellAt(x, y + 63) > 30) {
    state.playerY = static_cast<int16_t>(wrapCell(y + 63));
    state.moveDirection = direction::up;
  }
  if (state.scanCode == downCode && cellAt(x, y + 1) > 30) {
    state.playerY = static_cast<int16_t>(wrapCell(y + 1));
    state.moveDirection = direction::down;
  }
}
