// stats: the status screen of the game's description ([status]): the values
// it shows, and its menu of Resume, Items, Spells, Equip, Save and Quit.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "programs/common.h"
#include "programs/siblings.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "rt/textops.h"

namespace {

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

// The screen's session: the description, the record as it stands, and the
// position from the hand-off file.
struct Status {
  const Description* d = nullptr;
  std::vector<std::string> record;
  PlayerState state;
  Position at;

  void keep() {
    putPlayerState(record, state, *d);
    writeRecordLines(playerFile, record);
  }
};

std::string itemName(const Description& d, const std::string& id) {
  const Item* item = d.item(id);
  return item ? item->name : "-";
}

std::string shownValue(const Status& s, const std::string& what) {
  const Hero hero = heroOf(s.record);
  const Description& d = *s.d;
  if (what == "name") return hero.name;
  if (what == "level") return std::to_string(hero.level);
  if (what == "hp") return std::to_string(hero.hp) + "/" + std::to_string(hero.hpMax);
  if (what == "mp") return std::to_string(hero.mp) + "/" + std::to_string(hero.mpMax);
  if (what == "exp") return std::to_string(s.state.exp);
  if (what == "gold") return std::to_string(s.state.gold);
  if (what == "attack") return std::to_string(attackAt(d, hero.level, s.state));
  if (what == "defence") return std::to_string(defenceAt(d, hero.level, s.state));
  if (what == "weapon") return itemName(d, s.state.weapon);
  if (what == "armour") return itemName(d, s.state.armour);
  return std::to_string(s.at.x) + ", " + std::to_string(s.at.y);
}

std::string shownLabel(const std::string& what) {
  std::string label = what == "hp" ? "HP" : what == "mp" ? "MP" : what;
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label + std::string(label.size() < 7 ? 7 - label.size() : 1, ' ');
}

// Rows of the values: wide apart when there are few.
int rowStep(const Status& s) { return s.d->status.show.size() <= 5 ? 16 : 8; }

void drawValues(const Status& s) {
  fillBox(20, 44, 199, 140, panelColour);
  int y = 50;
  for (const auto& what : s.d->status.show) {
    drawPlain(36, y, shownLabel(what) + shownValue(s, what));
    y += rowStep(s);
  }
}

void drawStatus(const Status& s) {
  blankScreen();
  showPicture(s.d->status.picture);
  drawPanel(16, 16, 303, 183);
  drawHighlighted(centred("Status"), 26, "Status");
  drawValues(s);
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

void clearLower() { fillBox(20, 130, 299, 176, panelColour); }

// Save: a slot, a confirmation when it is used, then the current record with
// the position from the hand-off file in lines 19 and 20 and the demo's
// slot colours in lines 15 to 17; the state lines go with it.
void save(const Status& s) {
  std::vector<std::string> record = s.record;
  clearMenu();
  clearLower();
  std::vector<std::string> labels;
  std::vector<bool> used;
  for (int slot = 1; slot <= gameFiles::slots; ++slot) {
    std::string label;
    used.push_back(slotUsed(slot, label));
    labels.push_back(std::to_string(slot) + " " + label.substr(0, 16));
  }
  drawHighlighted(36, 136, "Save to slot");
  int choice = chooseFrom(labels, 160, 136, 12);
  clearLower();
  if (choice < 0) return note("Not saved");
  int slot = choice + 1;
  if (used[static_cast<std::size_t>(choice)]) {
    drawHighlighted(36, 136, "Slot " + std::to_string(slot) + " is used. Overwrite?");
    int sure = chooseFrom({"No", "Yes"}, 160, 150, 12);
    clearLower();
    if (sure != 1) return note("Not saved");
  }
  setColumns(record[18], 10, 2, std::to_string(s.at.x));
  setColumns(record[19], 10, 2, std::to_string(s.at.y));
  putSlotColours(record);
  writeRecordLines(gameFiles::slotFile(slot), record);
  note("Saved to slot " + std::to_string(slot));
}

// A choice of the lower part under a heading; -1 for Esc or nothing.
int chooseBelow(const std::string& heading, const std::vector<std::string>& items) {
  clearMenu();
  clearLower();
  drawHighlighted(36, 136, heading);
  int choice = chooseInColumns(items, 46, 148, 12, 2, 126);
  clearLower();
  return choice;
}

void restore(Status& s, int hp, int mp) {
  Hero hero = heroOf(s.record);
  hero.hp = std::min(hero.hpMax, hero.hp + hp);
  hero.mp = std::min(hero.mpMax, hero.mp + mp);
  putHero(s.record, hero);
}

// Items: a "use" item restores HP and MP; the others are only shown.
void useItems(Status& s) {
  std::vector<const Item*> held;
  std::vector<std::string> labels;
  for (const auto& [id, n] : s.state.items)
    if (const Item* item = s.d->item(id)) {
      held.push_back(item);
      labels.push_back(item->name + " " + std::to_string(n));
    }
  if (held.empty()) return note("No items");
  int choice = chooseBelow("Items", labels);
  if (choice < 0) return;
  const Item& item = *held[static_cast<std::size_t>(choice)];
  if (item.kind != Item::Kind::use) return note(item.name + " cannot be used here");
  addItem(s.state, item.id, -1);
  restore(s, item.hp, item.mp);
  s.keep();
  drawValues(s);
  note("Used " + item.name);
}

// Spells: those of the field (healing) that the hero knows.
void castSpells(Status& s) {
  Hero hero = heroOf(s.record);
  std::vector<const Spell*> known;
  std::vector<std::string> labels;
  for (const std::string& id : spellsKnownAt(*s.d, hero.level))
    if (const Spell* spell = s.d->spell(id); spell && spell->field && spell->effect == Spell::Effect::heal) {
      known.push_back(spell);
      labels.push_back(spell->name + " " + std::to_string(spell->mp));
    }
  if (known.empty()) return note("No spells to cast here");
  int choice = chooseBelow("Spells", labels);
  if (choice < 0) return;
  const Spell& spell = *known[static_cast<std::size_t>(choice)];
  if (hero.mp < spell.mp) return note("Not enough MP");
  hero.mp -= spell.mp;
  putHero(s.record, hero);
  int power = spell.power + spell.perLevel * hero.level + (spell.spread > 0 ? randomBelow(spell.spread) : 0);
  restore(s, power, 0);
  s.keep();
  drawValues(s);
  note(spell.name + ": HP +" + std::to_string(power));
}

// Equip: a weapon or armour held is worn; the one worn before goes back
// among the items.
void equip(Status& s) {
  std::vector<const Item*> wearable;
  std::vector<std::string> labels;
  for (const auto& [id, n] : s.state.items)
    if (const Item* item = s.d->item(id); item && (item->kind == Item::Kind::weapon || item->kind == Item::Kind::armour)) {
      wearable.push_back(item);
      labels.push_back(item->name);
    }
  if (wearable.empty()) return note("Nothing to wear");
  int choice = chooseBelow("Wear", labels);
  if (choice < 0) return;
  const Item& item = *wearable[static_cast<std::size_t>(choice)];
  std::string& worn = item.kind == Item::Kind::weapon ? s.state.weapon : s.state.armour;
  if (!worn.empty()) addItem(s.state, worn, 1);
  addItem(s.state, item.id, -1);
  worn = item.id;
  s.keep();
  drawValues(s);
  note("Wearing " + item.name);
}

const char* menuName(const std::string& entry) {
  if (entry == "items") return "Items";
  if (entry == "spells") return "Spells";
  if (entry == "equip") return "Equip";
  if (entry == "save") return "Save";
  if (entry == "quit") return "Quit";
  return "Resume";
}

}  // namespace

void runStats() {
  flushKeyboard();
  Description d;
  if (!loadDescription(d)) {
    answerGame("resume");
    return;
  }
  Status s;
  s.d = &d;
  std::vector<std::string> handOff;
  std::string problem;
  if (!readPlayerRecord(s.record, problem)) {
    showMessage({"No status: the hero's record", problem});
    answerGame("resume");
    return;
  }
  if (!readRecordLines(handOffFile, 2, handOff, problem)) {
    showMessage({"No status: the position", problem});
    answerGame("resume");
    return;
  }
  s.at.x = columnNumber(handOff[0], 1, 255, -1, 99);
  s.at.y = columnNumber(handOff[1], 1, 255, -1, 99);
  if (s.at.x < 0 || s.at.x > 63 || s.at.y < 0 || s.at.y > 63) {
    showMessage({"No status: " + handOffFile, "holds no position on the map"});
    answerGame("resume");
    return;
  }
  s.state = readPlayerState(s.record, d);
  drawStatus(s);
  showScreen();
  const std::vector<std::string>& menu = d.status.menu;
  std::vector<std::string> labels;
  for (const auto& entry : menu) labels.push_back(menuName(entry));
  int at0 = 0;
  for (;;) {
    clearMenu();
    int choice = chooseFrom(labels, 216, 50, 16, at0);
    const std::string entry = choice < 0 ? "resume" : menu[static_cast<std::size_t>(choice)];
    if (choice >= 0) at0 = choice;
    if (entry == "save") {
      save(s);
    } else if (entry == "items") {
      useItems(s);
    } else if (entry == "spells") {
      castSpells(s);
    } else if (entry == "equip") {
      equip(s);
    } else {
      hideScreen();
      answerGame(entry == "quit" ? "quit" : "resume");
      return;
    }
  }
}
