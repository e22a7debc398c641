/*
 * Lets the player choose New Game (0) or a slot (1 to 3) on the slot screen already showing. The
 * marks in slotNames must be set by then, as an empty slot also starts a new game. Enter runs the
 * game to its end before returning; Esc returns without one.
 */
#include "flow/gamestart.h"
#include "flow/slots.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "pc/machine.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/trace.h"

namespace {
constexpr int selectedColour = 53;
constexpr int plainBoxColour = 21;  // the frames' middle ring

void drawSelectionBoxes() {
  for (int k = 0; k <= 3; ++k) {
    int colour = k == state.slotChoice ? selectedColour : plainBoxColour;
    if (k == 0)
      drawBox(1, 1, 318, 18, colour);
    else
      drawBox(1, 60 * k - 39, 318, 60 * k + 18, colour);
  }
}
}  // namespace

std::string recordNameFor(int choice) {
  if (choice >= 1 && choice <= gameFiles::slots && state.slotNames[choice - 1] != emptySlotMark)
    return gameFiles::slotFile(choice);
  return "NEW";
}

void chooseSlot() {
  flushKeyboard();
  state.slotChoice = 0;
  bool firstPoll = true;
  for (;;) {
    drawSelectionBoxes();
    if (firstPoll) traceEvent("slot-screen");
    firstPoll = false;
    std::string key = pollKey();
    if (key == keys::down) state.slotChoice = static_cast<int16_t>((state.slotChoice + 1) % 4);
    // Adding 3 steps back without going negative: 0 becomes 3, and 3 becomes 6 % 4 = 2.
    if (key == keys::up) state.slotChoice = static_cast<int16_t>((state.slotChoice + 3) % 4);
    if (key == keys::esc) {
      fadeDown(100);
      return;
    }
    if (key == keys::enter) break;
  }
  fadeDown(100);
  startGame(recordNameFor(state.slotChoice));
}
