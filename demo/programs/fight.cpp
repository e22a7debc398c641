// fight BACKDROP: a short turn-based battle against a foe of the terrain.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demo/programs/common.h"
#include "demo/programs/siblings.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "machine/machine.h"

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
  // The whole name is compared, folder included: "fight\cave1" meets the Cave Troll, but "cave1"
  // alone would meet the Slime.
  for (const Foe& f : foes)
    if (backdrop == f.backdrop) return f;
  return foes[0];
}

// The pictures: the backdrop "fight\NAME" is "battles\NAME.pic" (the folder
// "fight" cannot be beside the program of that name); the foes stand in
// columns of 64 x 96 pixels of one picture, colour 0 showing the backdrop.
const std::string figuresFile = "battles\\foes.pic";
// The figure covers rows 36 to 131, between the foe's panel (to row 19) and the hero's (from row
// 136), so drawing or erasing it leaves both panels whole.
constexpr int figureWidth = 64, figureHeight = 96, figureX = 128, figureY = 36;
constexpr int magicCost = 3;

// For "fight\cave1" the last backslash is at 5, so the name is "cave1" and the file
// "battles\cave1.pic"; a name without a backslash is taken whole.
std::string backdropFile(const std::string& backdrop) {
  std::size_t slash = backdrop.find_last_of('\\');
  std::string name = slash == std::string::npos ? backdrop : backdrop.substr(slash + 1);
  return "battles\\" + name + ".pic";
}

// Works on a copy of the hero's values, which reaches the record only through writeBack, so every
// way out of run passes there first. The record is held by reference and must outlive the battle.
class Battle {
 public:
  Battle(const Foe& foe, std::vector<std::string>& record) : foe_(foe), record_(record) {
    hero_ = heroOf(record);
    hero_.hp = std::max(hero_.hp, 1);  // a record at 0 HP still gets up
    foeHp_ = foe.hp;
  }

  // The battle to its end: true when the hero stands at the end of it.
  bool run(const std::string& backdrop) {
    blankScreen();
    showPicture(backdropFile(backdrop));
    // Kept before the foe is drawn, so that eraseFoe can put back the bare backdrop.
    std::memcpy(backdrop_.data(), screenPage(), pageBytes);
    readPicture(figuresFile, figures_);
    drawFoe(true);
    drawFoePanel();
    drawHeroPanel();
    say(std::string(foe_.name) + " appears!");
    showScreen();
    flushKeyboard();
    pause(50, false);
    for (;;) {
      say("");
      int choice = chooseFrom({"Attack", "Magic", "Flee"}, 228, 148, 14);
      // No choice made asks again without a foe's turn; so does a spell without the MP for it.
      if (choice < 0) continue;
      if (choice == 0) {
        // When randomBelow(4) gives 2, a hero of level 1 strikes for 2 + 1 + 2 = 5.
        strike(2 + hero_.level + randomBelow(hero_.level + 3), " strikes: ");
      } else if (choice == 1) {
        if (hero_.mp < magicCost) {
          say("Not enough MP!");
          pause(40, false);
          continue;
        }
        hero_.mp -= magicCost;
        drawHeroPanel();
        strike(6 + 2 * hero_.level + randomBelow(4), " casts Fire: ");
      } else {
        // Getting away counts as standing: the HP and MP left are written back, and runFight
        // answers "Won". A failed try goes on to the foe's turn below.
        if (randomBelow(10) < 7) {
          say(hero_.name + " gets away!");
          pause(50, false);
          writeBack();
          return true;
        }
        say("No way out!");
        pause(40, false);
      }
      // Tested before foeTurn, so a beaten foe does not hit back. Zero is the exact end, as strike
      // stops the HP there.
      if (foeHp_ == 0) {
        win();
        return true;
      }
      foeTurn();
      if (hero_.hp == 0) {
        // The record keeps 0 HP; the next battle's constructor raises it to 1.
        writeBack();
        return false;
      }
    }
  }

 private:
  void strike(int damage, const char* how) {
    foeHp_ = std::max(0, foeHp_ - damage);
    for (int flash = 0; flash < 3; ++flash) {
      drawFoe(false);
      pause(4, false);
      drawFoe(true);
      pause(4, false);
    }
    drawFoePanel();
    say(hero_.name + how + std::to_string(damage));
    pause(40, false);
  }

  void foeTurn() {
    // Half the hero's level, rounded down, softens the blow, but at least 1 gets through. Slime
    // against level 10, with randomBelow(3) giving 2: 2 + 2 - 5 = -1, so 1.
    int damage = std::max(1, foe_.attack + randomBelow(foe_.level + 2) - hero_.level / 2);
    hero_.hp = std::max(0, hero_.hp - damage);
    drawHeroPanel();
    say(std::string(foe_.name) + " hits: " + std::to_string(damage));
    pause(40, false);
  }

  void win() {
    eraseFoe();
    say(std::string(foe_.name) + " is beaten!");
    pause(50, false);
    // A foe at least as strong as the hero teaches it something.
    if (foe_.level >= hero_.level && hero_.level < 99) {
      ++hero_.level;
      // The maximum rises before the HP, which is capped by it: 20 of 20 becomes 25 of 25, where
      // the other order would leave 20 of 25. MP goes the same way.
      hero_.hpMax = std::min(9999, hero_.hpMax + 5);
      hero_.hp = std::min(hero_.hpMax, hero_.hp + 5);
      hero_.mpMax = std::min(999, hero_.mpMax + 2);
      hero_.mp = std::min(hero_.mpMax, hero_.mp + 2);
      drawHeroPanel();
      say("Level up! Now level " + std::to_string(hero_.level));
      pause(70, false);
    }
    writeBack();
  }

  void writeBack() {
    // The record is the caller's own, so runFight can still read the hero's name from it after the
    // battle.
    putHero(record_, hero_);
    writeRecordLines(playerFile, record_);
  }

  // The foe over the backdrop; unlit, as a white silhouette.
  void drawFoe(bool lit) {
    uint8_t* s = screenPage();
    for (int y = 0; y < figureHeight; ++y)
      for (int x = 0; x < figureWidth; ++x) {
        // Rows of the figures picture are 320 wide, room for five columns of 64: the Scorpion,
        // figure 2, starts at x = 128. Both ways of drawing touch the same pixels, so a lit figure
        // fully covers its silhouette.
        uint8_t c = figures_[static_cast<std::size_t>(y * 320 + foe_.figure * figureWidth + x)];
        if (c) s[(figureY + y) * 320 + figureX + x] = lit ? c : 255;
      }
    machine().noteDrawn();
  }

  void eraseFoe() {
    for (int y = figureY; y < figureY + figureHeight; ++y)
      std::memcpy(screenPage() + y * 320 + figureX, backdrop_.data() + y * 320 + figureX, figureWidth);
    machine().noteDrawn();
  }

  void drawFoePanel() {
    drawPanel(0, 0, 319, 19);
    drawPlain(10, 6, foe_.name);
    drawPlain(200, 6, "HP " + std::to_string(foeHp_) + "/" + std::to_string(foe_.hp));
  }

  void drawHeroPanel() {
    // The message line lies inside this panel, so callers draw the panel first and say their text
    // after it.
    drawPanel(0, 136, 203, 199);
    drawHighlighted(10, 144, hero_.name);
    drawPlain(130, 144, "Lv " + std::to_string(hero_.level));
    drawPlain(10, 158, "HP " + std::to_string(hero_.hp) + "/" + std::to_string(hero_.hpMax));
    drawPlain(110, 158, "MP " + std::to_string(hero_.mp) + "/" + std::to_string(hero_.mpMax));
    drawPanel(204, 136, 319, 199);
  }

  // The message line of the hero's panel.
  void say(const std::string& text) {
    // The box clears the message before, so say("") just empties the line. Text is cut after 24
    // characters.
    fillBox(3, 172, 200, 196, panelColour);
    drawPlain(10, 180, text.substr(0, 24));
  }

  const Foe& foe_;
  std::vector<std::string>& record_;
  Hero hero_;
  int foeHp_ = 0;
  std::vector<uint8_t> backdrop_ = std::vector<uint8_t>(pageBytes);
  std::vector<uint8_t> figures_;
};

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

// Each path gives the game one answer: "Quit" when the hero has fallen, otherwise "Won", even when
// the record could not be read and no battle took place.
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
  Battle battle(foeFor(backdrop), record);
  bool stands = battle.run(backdrop);
  if (!stands) {
    defeat(heroOf(record).name);
    answerGame("Quit");
    return;
  }
  hideScreen();
  answerGame("Won");
}
