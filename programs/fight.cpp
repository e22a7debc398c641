// fight BACKDROP: a turn-based battle against a foe of the terrain, as the
// game's description (battles.toml) has them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "pc/machine.h"
#include "programs/battle.h"
#include "programs/siblings.h"

namespace {

// The foes stand in frames of 64 x 96 pixels side by side in a strip
// picture, colour 0 showing the backdrop.
constexpr int figureWidth = 64, figureHeight = 96, figureX = 128, figureY = 36;

// Both slash forms of the argument end at the same terrain name: "battles\forest" gives "forest",
// and a name without a backslash comes back whole.
std::string backdropName(const std::string& backdrop) {
  std::size_t slash = backdrop.find_last_of('\\');
  return slash == std::string::npos ? backdrop : backdrop.substr(slash + 1);
}

// One battle's working copy. The description and the foe are borrowed and must outlive it; hero
// and state are copies that runBattle puts back into the record at the end. The foe's hit points
// fall in foeHp, since the foe itself is const.
struct Battle {
  const Description* d = nullptr;
  const Foe* foe = nullptr;
  bool boss = false;
  Hero hero;
  PlayerState state;
  int foeHp = 0;
  std::vector<uint8_t> backdrop = std::vector<uint8_t>(pageBytes);
  std::vector<uint8_t> figures;
};

// The foe over the backdrop; unlit, as a white silhouette.
void drawFoe(const Battle& b, bool lit) {
  uint8_t* s = screenPage();
  for (int y = 0; y < figureHeight; ++y)
    for (int x = 0; x < figureWidth; ++x) {
      // The strip is 320 pixels wide, so frame 2 starts at column 128 and five frames fit in a
      // row.
      uint8_t c = b.figures[static_cast<std::size_t>(y * 320 + b.foe->frame * figureWidth + x)];
      if (c) s[(figureY + y) * 320 + figureX + x] = lit ? c : 255;
    }
  machine().noteDrawn();
}

void eraseFoe(const Battle& b) {
  // Puts back rows 36 to 131 from the copy that fight takes before the foe is drawn. The panels
  // lie outside these rows, so they stay.
  for (int y = figureY; y < figureY + figureHeight; ++y)
    std::memcpy(screenPage() + y * 320 + figureX, b.backdrop.data() + y * 320 + figureX, figureWidth);
  machine().noteDrawn();
}

void drawFoePanel(const Battle& b) {
  drawPanel(0, 0, 319, 19);
  drawPlain(10, 6, b.foe->name);
  drawPlain(200, 6, "HP " + std::to_string(b.foeHp) + "/" + std::to_string(b.foe->hp));
}

// Redraws the whole panel, message line included, so callers draw it before they call tell. The
// second, empty panel on the right is where the commands and choices go.
void drawHeroPanel(const Battle& b) {
  const Hero& h = b.hero;
  drawPanel(0, 136, 203, 199);
  drawHighlighted(10, 144, h.name);
  drawPlain(130, 144, "Lv " + std::to_string(h.level));
  drawPlain(10, 158, "HP " + std::to_string(h.hp) + "/" + std::to_string(h.hpMax));
  drawPlain(110, 158, "MP " + std::to_string(h.mp) + "/" + std::to_string(h.mpMax));
  drawPanel(204, 136, 319, 199);
}

// The message line of the hero's panel.
void say(const std::string& text) {
  // Clears the old message first, so say("") leaves the line empty. Longer texts are cut to 24
  // characters.
  fillBox(3, 172, 200, 196, panelColour);
  drawPlain(10, 180, text.substr(0, 24));
}

void tell(const std::string& text, int frames) {
  say(text);
  pause(frames, false);
}

// Takes the damage off the foe and shows it. Stopping at 0 matters, because fight tests for
// exactly 0 to see that the foe is beaten.
void strike(Battle& b, int damage, const std::string& how) {
  b.foeHp = std::max(0, b.foeHp - damage);
  // Each flash ends with the lit figure, so the foe is left in its own colours.
  for (int flash = 0; flash < 3; ++flash) {
    drawFoe(b, false);
    pause(4, false);
    drawFoe(b, true);
    pause(4, false);
  }
  drawFoePanel(b);
  tell(b.hero.name + how + std::to_string(damage), 40);
}

void foeTurn(Battle& b) {
  // At least 1 point gets through however good the armour is. With attack 10, level 3, a draw of 4
  // and defence 8, the hit is 10 + 4 - 8 = 6.
  int damage = std::max(1, b.foe->attack + randomBelow(b.foe->level + 2) -
                               defenceAt(*b.d, b.hero.level, b.state));
  b.hero.hp = std::max(0, b.hero.hp - damage);
  drawHeroPanel(b);
  tell(b.foe->name + " hits: " + std::to_string(damage), 40);
}

// A choice in the command panel; -1 for Esc.
int chooseInPanel(const std::vector<std::string>& items) {
  // Cleared before, to remove the commands, and after, so that the choices do not stay under the
  // commands when fight draws them again.
  fillBox(207, 139, 316, 196, panelColour);
  int choice = chooseInColumns(items, 218, 142, 11, 5, 104);
  fillBox(207, 139, 316, 196, panelColour);
  return choice;
}

// Each the hero's turn: true when it was taken (the foe's turn follows).
bool castSpell(Battle& b) {
  // The level rules give ids; those the description has no spell for, and spells not meant for
  // battle, are left out here.
  std::vector<const Spell*> known;
  for (const std::string& id : spellsKnownAt(*b.d, b.hero.level))
    if (const Spell* s = b.d->spell(id); s && s->battle) known.push_back(s);
  if (known.empty()) {
    tell("No spells known!", 40);
    return false;
  }
  const Spell* spell = known[0];
  // A single spell is cast without asking, so Esc can take the turn back only when there are two
  // or more.
  if (known.size() > 1) {
    std::vector<std::string> names;
    for (const Spell* s : known) names.push_back(s->name + " " + std::to_string(s->mp));
    int choice = chooseInPanel(names);
    if (choice < 0) return false;
    spell = known[static_cast<std::size_t>(choice)];
  }
  // Checked before anything is spent: a false return sends fight back to the commands without a
  // foe's turn.
  if (b.hero.mp < spell->mp) {
    tell("Not enough MP!", 40);
    return false;
  }
  b.hero.mp -= spell->mp;
  drawHeroPanel(b);
  // With power 10, 2 per level, level 5 and a draw of 3 this makes 10 + 10 + 3 = 23. A spread of 0
  // skips the draw. The foe's defence plays no part in spells.
  int power = spell->power + spell->perLevel * b.hero.level + (spell->spread > 0 ? randomBelow(spell->spread) : 0);
  if (spell->effect == Spell::Effect::damage) {
    strike(b, power, " casts " + spell->name + ": ");
  } else {
    b.hero.hp = std::min(b.hero.hpMax, b.hero.hp + power);
    drawHeroPanel(b);
    tell(spell->name + ": HP +" + std::to_string(power), 40);
  }
  return true;
}

bool useItem(Battle& b) {
  // Runs parallel to the names shown below, so the number chosen is also the index of the item.
  std::vector<const Item*> usable;
  for (const auto& [id, n] : b.state.items)
    if (const Item* item = b.d->item(id); item && item->kind == Item::Kind::use && item->battle)
      usable.push_back(item);
  if (usable.empty()) {
    tell("No items to use!", 40);
    return false;
  }
  std::vector<std::string> names;
  for (const Item* item : usable) names.push_back(item->name + " " + std::to_string(countOf(b.state, item->id)));
  int choice = chooseInPanel(names);
  if (choice < 0) return false;
  // Refers to the description's item rather than the hero's stock, so it can still be read after
  // addItem has lowered the count.
  const Item& item = *usable[static_cast<std::size_t>(choice)];
  addItem(b.state, item.id, -1);
  b.hero.hp = std::min(b.hero.hpMax, b.hero.hp + item.hp);
  b.hero.mp = std::min(b.hero.mpMax, b.hero.mp + item.mp);
  drawHeroPanel(b);
  tell(b.hero.name + " uses " + item.name, 40);
  return true;
}

void levelUp(Battle& b) {
  Hero& h = b.hero;
  // The level goes up first, as the gains and the spells taught are those of the level just
  // reached.
  ++h.level;
  int hp = hpGainAt(*b.d, h.level), mp = mpGainAt(*b.d, h.level);
  h.hpMax = std::min(9999, h.hpMax + hp);
  // Current HP grows by the same gain as the maximum, without healing fully: 30/50 with a gain of
  // 8 becomes 38/58. MP works alike, with its own limit of 999.
  h.hp = std::min(h.hpMax, h.hp + hp);
  h.mpMax = std::min(999, h.mpMax + mp);
  h.mp = std::min(h.mpMax, h.mp + mp);
  drawHeroPanel(b);
  tell("Level up! Now level " + std::to_string(h.level), 70);
  for (const std::string& id : spellsTaughtAt(*b.d, h.level)) tell("Learned " + b.d->spell(id)->name + "!", 50);
}

// Pays out the victory in order: experience and gold, then drops, then levels. The experience must
// be in the state before the level rules look at it.
void win(Battle& b) {
  const Foe& foe = *b.foe;
  Hero& h = b.hero;
  eraseFoe(b);
  tell(foe.name + " is beaten!", 50);
  if (foe.exp > 0 || foe.gold > 0) {
    b.state.exp = std::min(mostExp, b.state.exp + foe.exp);
    b.state.gold = std::min(mostGold, b.state.gold + foe.gold);
    // The comma is added only after an experience part, so a foe with gold alone gives no leading
    // comma.
    std::string got = foe.exp > 0 ? amount(foe.exp, "exp") : "";
    if (foe.gold > 0) got += (got.empty() ? "" : ", ") + amount(foe.gold, "G");
    tell("Got " + got, 50);
  }
  for (const Drop& drop : foe.drops)
    if (chance(drop.chance)) {
      addItem(b.state, drop.item, 1);
      tell("Found " + b.d->item(drop.item)->name + "!", 50);
    }
  const Levels& rules = b.d->levels;
  // Under this rule a win brings one level at most. Otherwise the loop may bring several: if
  // levels 2, 3 and 4 need 100, 200 and 300, a hero of level 1 with 250 ends at level 3. Both stop
  // at rules.max.
  if (rules.up == Levels::Up::strongerFoe) {
    // A foe at least as strong as the hero teaches it something.
    if (foe.level >= h.level && h.level < rules.max) levelUp(b);
  } else {
    while (h.level < rules.max && b.state.exp >= expForLevel(*b.d, h.level + 1)) levelUp(b);
  }
}

// An unknown command is labelled Attack, which matches the last branch in fight, where it strikes.
const char* commandName(const std::string& command) {
  if (command == "magic") return "Magic";
  if (command == "item") return "Item";
  if (command == "flee") return "Flee";
  return "Attack";
}

// The battle to its end.
BattleEnd fight(Battle& b, const std::string& picture) {
  blankScreen();
  showPicture(picture);
  // The copy must be taken while the page holds just the picture; later it would include the foe,
  // and eraseFoe would draw it again.
  std::memcpy(b.backdrop.data(), screenPage(), pageBytes);
  // A foe's own strip goes before the common one of the description.
  readPicture(b.foe->strip.empty() ? b.d->battles.strip : b.foe->strip, b.figures);
  drawFoe(b, true);
  drawFoePanel(b);
  drawHeroPanel(b);
  say(b.foe->name + " appears!");
  showScreen();
  // Drops keys pressed before the battle was visible, so that they do not pick the first command.
  flushKeyboard();
  pause(50, false);
  const std::vector<std::string>& commands = b.d->battles.commands;
  std::vector<std::string> labels;
  for (const auto& c : commands) labels.push_back(commandName(c));
  // One pass is one round. A continue asks for a command again without a foe's turn; falling
  // through to the end of the branches means the hero's turn is spent.
  for (;;) {
    say("");
    // Four commands and more are closer together, to stay on the panel.
    int choice = chooseFrom(labels, 228, 148, labels.size() > 3 ? 12 : 14);
    // Esc does not leave the battle; the way out is the flee command.
    if (choice < 0) continue;
    const std::string& command = commands[static_cast<std::size_t>(choice)];
    if (command == "magic") {
      if (!castSpell(b)) continue;
    } else if (command == "item") {
      if (!useItem(b)) continue;
    } else if (command == "flee") {
      // Trying to flee from a boss costs no turn, while a failed try against another foe does.
      if (b.boss) {
        tell("There is no escape!", 40);
        continue;
      }
      if (chance(b.d->battles.flee)) {
        tell(b.hero.name + " gets away!", 50);
        return BattleEnd::fled;
      }
      tell("No way out!", 40);
    } else {
      // May be zero or less against a strong defence; the strike below raises it to 1.
      int damage = attackAt(*b.d, b.hero.level, b.state) + randomBelow(b.hero.level + 3) - b.foe->defence;
      strike(b, std::max(1, damage), " strikes: ");
    }
    // Tested before the foe's turn, so a beaten foe does not hit back.
    if (b.foeHp == 0) {
      win(b);
      return BattleEnd::won;
    }
    foeTurn(b);
    if (b.hero.hp == 0) return BattleEnd::lost;
  }
}

}  // namespace

// Walks the weights, taking each off the draw until it falls below zero. With weights 3, 1, 2 the
// draws 0 to 2 give index 0, 3 gives 1, and 4 or 5 give 2. A draw beyond the sum gives the last
// index, an empty list 0.
std::size_t pickByWeight(const std::vector<int>& weights, int draw) {
  for (std::size_t i = 0; i < weights.size(); ++i)
    if ((draw -= weights[i]) < 0) return i;
  return weights.empty() ? 0 : weights.size() - 1;
}

// A terrain's own picture goes first; without one, "forest" becomes "battles\forest.pic".
std::string backdropPicture(const Description& d, const std::string& backdrop) {
  std::string name = backdropName(backdrop);
  const Terrain* t = d.terrain(name);
  if (t && !t->picture.empty()) return t->picture;
  return "battles\\" + name + ".pic";
}

// Fights on copies and changes the record in memory whatever the ending, so HP lost or items used
// count after fleeing too. Saving the file is left to the caller.
BattleEnd runBattle(const Description& d, const Foe& foe, const std::string& picture, bool boss,
                    std::vector<std::string>& record) {
  Battle b;
  b.d = &d;
  b.foe = &foe;
  b.boss = boss;
  b.hero = heroOf(record);
  b.hero.hp = std::max(b.hero.hp, 1);  // a record at 0 HP still gets up
  b.state = readPlayerState(record, d);
  b.foeHp = foe.hp;
  BattleEnd end = fight(b, picture);
  putHero(record, b.hero);
  putPlayerState(record, b.state, d);
  return end;
}

void showDefeat(const Description& d, const std::string& name) {
  hideScreen();
  blankScreen();
  std::vector<std::string> lines{name + " has fallen."};
  lines.insert(lines.end(), d.battles.defeat.begin(), d.battles.defeat.end());
  int y = 80;
  for (const auto& line : lines) {
    drawGradientText(centred(line), y, line, 63, 48, 47, 32);
    y += 14;
  }
  showScreen();
  flushKeyboard();
  pause(280, true);
  hideScreen();
}

// Runs the battle and answers the game on each path. "Quit" stands for defeat; "Won" also covers
// fleeing and the cases where no battle can be held.
void runFight(const std::string& backdrop) {
  seedFromClock();
  flushKeyboard();
  Description d;
  if (!loadDescription(d)) {
    answerGame("Won");
    return;
  }
  std::vector<std::string> record;
  std::string problem;
  if (!readPlayerRecord(record, problem)) {
    showMessage({"No battle: the hero's record", problem});
    answerGame("Won");
    return;
  }
  // A backdrop no terrain names brings the first terrain's foes.
  const Terrain* terrain = d.terrain(backdropName(backdrop));
  if (!terrain && !d.battles.terrains.empty()) terrain = &d.battles.terrains.front();
  if (!terrain || terrain->foes.empty()) {
    showMessage({"No battle: battles.toml", "names no terrain"});
    answerGame("Won");
    return;
  }
  // One foe: no draw.
  std::size_t pick = 0;
  if (terrain->foes.size() > 1) {
    // Kept in the order of the terrain's foes, so the index picked fits both lists.
    std::vector<int> weights;
    int total = 0;
    for (const TerrainFoe& f : terrain->foes) {
      weights.push_back(f.weight);
      total += f.weight;
    }
    pick = pickByWeight(weights, randomBelow(total));
  }
  const Foe& foe = *d.foe(terrain->foes[pick].foe);
  BattleEnd end = runBattle(d, foe, backdropPicture(d, backdrop), false, record);
  // Written before the answer, and after a defeat as well.
  writeRecordLines(playerFile, record);
  if (end == BattleEnd::lost) {
    showDefeat(d, heroOf(record).name);
    answerGame("Quit");
    return;
  }
  hideScreen();
  answerGame("Won");
}
