/*
 * Starts a game from a chosen record. The record is copied over the player record and read into
 * state, which must come first because the introSeen value it brings decides whether the intro is
 * offered. The map loop then runs until the game ends.
 */
#include "flow/gamestart.h"

#include <string>

#include "flow/records.h"
#include "gfx/console.h"
#include "gfx/text.h"
#include "pc/machine.h"
#include "rt/gamefilenames.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "rt/textops.h"
#include "rt/trace.h"
#include "world/maploop.h"

void setUpCurrentRecord(const std::string& recordName) {
  if (recordName == "NEW")
    runCommand(std::string("copy ") + gameFiles::newGameRecord + " " + gameFiles::playerRecord);
  else
    runCommand("copy " + recordName + " " + gameFiles::playerRecord);
  readCurrentRecord();
}

namespace {
void offerIntro() {
  drawGradientText(87, 95, "View intro (y/n) ?", 31, 16, 15, 0);
  fadeInPalette(gameFiles::palette);
  std::string answer;
  do {
    answer = upperCase(pollKey());
  } while (answer != "Y" && answer != "N");
  fadeDown(100);
  clearPage(screenPage());
  if (answer == "Y")
    for (int scene = 1; scene <= 7; ++scene) runCommand("cinema " + std::to_string(scene));
  // Set after an N as well, so the offer is not repeated for this record.
  state.introSeen = 1;
  // Keys typed during the scenes must not walk the player.
  flushKeyboard();
  markIntroSeen();
  // Whatever palette the scenes left behind, the map fades in from black.
  setPalette("");
}
}  // namespace

void startGame(const std::string& recordName) {
  traceEvent("start", traceQuote(recordName));
  setUpCurrentRecord(recordName);
  flushKeyboard();
  clearPage(screenPage());
  if (state.introSeen == 0) offerIntro();
  runMapLoop();
}
