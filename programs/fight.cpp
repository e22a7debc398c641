// fight BACKDROP: a short turn-based battle against a foe of the terrain.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "programs/common.h"
#include "programs/siblings.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "pc/machine.h"

namespace {

struct Foe {
  const char* backdrop;  // the game's name for the terrain
  const char* name;
  int level, hp, attack;
  int figure;  // its column of the figures picture
};

const Foe foes[] = {
    {"fight\\grass1", "Slime", 1, 9, 2, 0},
    {"fight\\desert1", "Sand Viper", 2, 14, 3, 1},
    {"fight\\desert2", "Scorpion", 3, 18, 4, 2},
    {"fight\\desert4", "Dune Bandit", 4, 24, 5, 3},
    {"fight\\cave1", "Cave Troll", 6, 40, 7, 4},
};
// Any other terrain: the weakest foe on a backdrop that may be missing.
const Foe& foeFor(const std::string& backdrop) {
  for (const Foe& f : foes)
    if (backdrop == f.backdrop) return f;
  return foes[0];
}

// The pictures: the backdrop "fight\NAME" is "battles\NAME.pic" (the folder
// "fight" cannot be beside the program of that name); the foes stand in
// columns of 64 x 96 pixels of one picture, colour 0 showing the backdrop.
const std::string figuresFile = "battles\\foes.pic";
constexpr int figureWidth = 64, figureHeight = 96, figureX = 128, figureY = 36;
constexpr int magicCost = 3;

std::string backdropFile(const std::string& backdrop) {
  std::size_t slash = backdrop.find_last_of('\\');
  std::string name = slash == std::string::npos ? backdrop : backdrop.substr(slash + 1);
  return "battles\\" + name + ".pic";
}

// One battle: the foe, the hero as the record has it, and the pictures.
struct Battle {
  const Foe* foe = nullptr;
  Hero hero;
  int foeHp = 0;
  std::vector<uint8_t> backdrop = std::vector<uint8_t>(pageBytes);
  std::vector<uint8_t> figures;
};

// The foe over the backdrop; unlit, as a white silhouette.
void drawFoe(const Battle& b, bool lit) {
  uint8_t* s = screenPage();
  for (int y = 0; y < figureHeight; ++y)
    for (int x = 0; x < figureWidth; ++x) {
      uint8_t c = b.figures[static_cast<std::size_t>(y * 320 + b.foe->figure * figureWidth + x)];
      if (c) s[(figureY + y) * 320 + figureX + x] = lit ? c : 255;
    }
  machine().noteDrawn();
}

void eraseFoe(const Battle& b) {
  for (int y = figureY; y < figureY + figureHeight; ++y)
    std::memcpy(screenPage() + y * 320 + figureX, b.backdrop.data() + y * 320 + figureX, figureWidth);
  machine().noteDrawn();
}

void drawFoePanel(const Battle& b) {
  drawPanel(0, 0, 319, 19);
  drawPlain(10, 6, b.foe->name);
  drawPlain(200, 6, "HP " + std::to_string(b.foeHp) + "/" + std::to_string(b.foe->hp));
}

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
  fillBox(3, 172, 200, 196, panelColour);
  drawPlain(10, 180, text.substr(0, 24));
}

void strike(Battle& b, int damage, const char* how) {
  b.foeHp = std::max(0, b.foeHp - damage);
  for (int flash = 0; flash < 3; ++flash) {
    drawFoe(b, false);
    pause(4, false);
    drawFoe(b, true);
    pause(4, false);
  }
  drawFoePanel(b);
  say(b.hero.name + how + std::to_string(damage));
  pause(40, false);
}

void foeTurn(Battle& b) {
  int damage = std::max(1, b.foe->attack + randomBelow(b.foe->level + 2) - b.hero.level / 2);
  b.hero.hp = std::max(0, b.hero.hp - damage);
  drawHeroPanel(b);
  say(std::string(b.foe->name) + " hits: " + std::to_string(damage));
  pause(40, false);
}

void win(Battle& b) {
  Hero& h = b.hero;
  eraseFoe(b);
  say(std::string(b.foe->name) + " is beaten!");
  pause(50, false);
  // A foe at least as strong as the hero teaches it something.
  if (b.foe->level >= h.level && h.level < 99) {
    ++h.level;
    h.hpMax = std::min(9999, h.hpMax + 5);
    h.hp = std::min(h.hpMax, h.hp + 5);
    h.mpMax = std::min(999, h.mpMax + 2);
    h.mp = std::min(h.mpMax, h.mp + 2);
    drawHeroPanel(b);
    say("Level up! Now level " + std::to_string(h.level));
    pause(70, false);
  }
}

// The battle to its end: true when the hero stands at the end of it.
bool fight(Battle& b, const std::string& backdrop) {
  blankScreen();
  showPicture(backdropFile(backdrop));
  std::memcpy(b.backdrop.data(), screenPage(), pageBytes);
  readPicture(figuresFile, b.figures);
  drawFoe(b, true);
  drawFoePanel(b);
  drawHeroPanel(b);
  say(std::string(b.foe->name) + " appears!");
  showScreen();
  flushKeyboard();
  pause(50, false);
  for (;;) {
    say("");
    int choice = chooseFrom({"Attack", "Magic", "Flee"}, 228, 148, 14);
    if (choice < 0) continue;
    if (choice == 0) {
      strike(b, 2 + b.hero.level + randomBelow(b.hero.level + 3), " strikes: ");
    } else if (choice == 1) {
      if (b.hero.mp < magicCost) {
        say("Not enough MP!");
        pause(40, false);
        continue;
      }
      b.hero.mp -= magicCost;
      drawHeroPanel(b);
      strike(b, 6 + 2 * b.hero.level + randomBelow(4), " casts Fire: ");
    } else {
      if (randomBelow(10) < 7) {
        say(b.hero.name + " gets away!");
        pause(50, false);
        return true;
      }
      say("No way out!");
      pause(40, false);
    }
    if (b.foeHp == 0) {
      win(b);
      return true;
    }
    foeTurn(b);
    if (b.hero.hp == 0) return false;
  }
}

void defeat(const std::string& name) {
  hideScreen();
  blankScreen();
  const std::string lines[] = {name + " has fallen.", "The dawn will wait", "for another hero."};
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

}  // namespace

void runFight(const std::string& backdrop) {
  seedFromClock();
  flushKeyboard();
  std::vector<std::string> record;
  std::string problem;
  if (!readRecordLines(playerFile, recordLines, record, problem)) {
    showMessage({"No battle: the hero's record", problem});
    answerGame("Won");
    return;
  }
  Battle b;
  b.foe = &foeFor(backdrop);
  b.hero = heroOf(record);
  b.hero.hp = std::max(b.hero.hp, 1);  // a record at 0 HP still gets up
  b.foeHp = b.foe->hp;
  bool stands = fight(b, backdrop);
  putHero(record, b.hero);
  writeRecordLines(playerFile, record);
  if (!stands) {
    defeat(b.hero.name);
    answerGame("Quit");
    return;
  }
  hideScreen();
  answerGame("Won");
}
