// stats: the status screen, with Resume, Save to a slot, and Quit.
#include <string>
#include <vector>

#include "programs/common.h"
#include "programs/siblings.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "rt/textops.h"

namespace {

const std::string backgroundFile = "graphics\\status.pic";

// What a slot holds, as the slot screen would name it; a slot file that
// cannot be read counts as free, one of a single line shows only its name.
bool slotUsed(int slot, std::string& label) {
  std::vector<std::string> lines;
  std::string problem;
  readRecordLines(gameFiles::slotFile(slot), 2, lines, problem);
  if (lines.empty() || lines[0] == "Empty") {
    label = "Empty";
    return false;
  }
  label = substring(lines[0], 5, 10);
  if (lines.size() > 1) label.append(" Lv ").append(substring(lines[1], 11, 2));
  return true;
}

struct Position {
  int x = 0, y = 0;
};

void drawStatus(const Hero& hero, Position at) {
  blankScreen();
  showPicture(backgroundFile);
  drawPanel(16, 16, 303, 183);
  drawHighlighted(centred("Status"), 26, "Status");
  drawPlain(36, 50, "Name   " + hero.name);
  drawPlain(36, 66, "Level  " + std::to_string(hero.level));
  drawPlain(36, 82, "HP     " + std::to_string(hero.hp) + "/" + std::to_string(hero.hpMax));
  drawPlain(36, 98, "MP     " + std::to_string(hero.mp) + "/" + std::to_string(hero.mpMax));
  drawPlain(36, 114, "Map    " + std::to_string(at.x) + ", " + std::to_string(at.y));
}

// A line under the menu until the next one, in the plain colours: the dim
// ones fade into the panel.
void note(const std::string& text) {
  fillBox(20, 160, 299, 176, panelColour);
  drawPlain(centred(text), 164, text);
}

// The slot screen draws a used slot's panel, letters and shadow from the
// digits in lines 15 to 17. A record's own may put the letters on their
// own colours (the new game's are all 0), so a save carries the demo's:
// the purple panel with white letters and a dark shadow, as slot 1 ships.
void putSlotColours(std::vector<std::string>& record) {
  setColumns(record[14], 8, 1, "3");
  setColumns(record[15], 10, 1, "0");
  setColumns(record[16], 12, 1, "1");
}

void clearMenu() { fillBox(200, 44, 299, 156, panelColour); }

// Save: a slot, a confirmation when it is used, then the current record with
// the position from the hand-off file in lines 19 and 20 and the demo's
// slot colours in lines 15 to 17.
void save(std::vector<std::string> record, Position at) {
  clearMenu();
  fillBox(20, 130, 299, 176, panelColour);
  std::vector<std::string> labels;
  std::vector<bool> used;
  for (int slot = 1; slot <= gameFiles::slots; ++slot) {
    std::string label;
    used.push_back(slotUsed(slot, label));
    labels.push_back(std::to_string(slot) + " " + label.substr(0, 16));
  }
  drawHighlighted(36, 136, "Save to slot");
  int choice = chooseFrom(labels, 160, 136, 12);
  fillBox(20, 130, 299, 176, panelColour);
  if (choice < 0) return note("Not saved");
  int slot = choice + 1;
  if (used[static_cast<std::size_t>(choice)]) {
    drawHighlighted(36, 136, "Slot " + std::to_string(slot) + " is used. Overwrite?");
    int sure = chooseFrom({"No", "Yes"}, 160, 150, 12);
    fillBox(20, 130, 299, 176, panelColour);
    if (sure != 1) return note("Not saved");
  }
  setColumns(record[18], 10, 2, std::to_string(at.x));
  setColumns(record[19], 10, 2, std::to_string(at.y));
  putSlotColours(record);
  writeRecordLines(gameFiles::slotFile(slot), record);
  note("Saved to slot " + std::to_string(slot));
}

}  // namespace

void runStats() {
  flushKeyboard();
  std::vector<std::string> record, handOff;
  std::string problem;
  if (!readRecordLines(playerFile, recordLines, record, problem)) {
    showMessage({"No status: the hero's record", problem});
    answerGame("resume");
    return;
  }
  Position at;
  if (!readRecordLines(handOffFile, 2, handOff, problem)) {
    showMessage({"No status: the position", problem});
    answerGame("resume");
    return;
  }
  at.x = columnNumber(handOff[0], 1, 255, -1, 99);
  at.y = columnNumber(handOff[1], 1, 255, -1, 99);
  if (at.x < 0 || at.x > 63 || at.y < 0 || at.y > 63) {
    showMessage({"No status: " + handOffFile, "holds no position on the map"});
    answerGame("resume");
    return;
  }
  Hero hero = heroOf(record);
  drawStatus(hero, at);
  showScreen();
  int at0 = 0;
  for (;;) {
    clearMenu();
    int choice = chooseFrom({"Resume", "Save", "Quit"}, 216, 50, 16, at0);
    if (choice == 1) {
      save(record, at);
      at0 = 1;
      continue;
    }
    hideScreen();
    answerGame(choice == 2 ? "quit" : "resume");
    return;
  }
}
