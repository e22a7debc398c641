/*
 * Decides by chance whether arriving on a cell starts a fight, and runs the fight as a separate
 * program. rollEncounter filters and rolls; runBattle plays a transition, gives up the frame
 * buffer before the program starts, then reads its answer from the hand-off file. The answer
 * "Quit" sets playerX to -1, the mark on which the map loop ends.
 */
#include "world/encounters.h"

#include "gfx/console.h"
#include "gfx/transitions.h"
#include "rt/clock.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "rt/trace.h"
#include "world/cells.h"
#include "world/handoff.h"

namespace {

void curtainToBlack() {
  clearPage(state.frameBuffer.get());
  curtainTransition();
  setPalette("");
}

}  // namespace

std::string battleCommandLine(int16_t t, int16_t above) {
  if (t == 31) return "fight fight\\grass1";
  if (t == 34) return "fight fight\\desert2";
  if ((t >= 35 && t <= 38) || (t >= 44 && t <= 50)) return "fight fight\\desert4";
  if (t == 40) return above == 53 ? "fight fight\\cave1" : "fight fight\\desert1";
  return {};
}

bool rollEncounter() {
  if (state.moveDirection == direction::none || cellUnderPlayer() > 50) return false;
  return randomChoice(10) == 5 && runBattle();
}

bool runBattle() {
  int16_t k = randomChoice(3);
  traceEvent("battle", std::to_string(k));
  if (k == 0)
    squaresTransition();
  else if (k == 1)
    curtainToBlack();
  else
    circleTransition();
  releaseFrameBuffer();
  // playerY + 63 is the row above once wrapped: row 5 gives 68 and so 4, row 0 gives 63.
  std::string command =
      battleCommandLine(cellUnderPlayer(), cellAt(state.playerX, state.playerY + 63));
  if (!command.empty()) runCommand(command);
  setPalette("");
  if (readHandOffItem() == "Quit") {
    clearPage(screenPage());
    state.playerX = -1;
    allocateFrameBuffer();
    return true;
  }
  state.fadeInPending = 1;
  flushKeyboard();
  allocateFrameBuffer();
  return false;
}
