// villages RECORD: a village screen with an inn, a person to talk to and a
// way out; one village leads on to another.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "programs/common.h"
#include "programs/siblings.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "os/files/fileio.h"
#include "rt/textops.h"

namespace {

struct Place {
  int x, y;
};

struct Village {
  const char* record;   // columns 1 to 8 of its link record
  const char* name;
  const char* picture;
  const char* person;   // who speaks
  const char* words[3]; // what they say
  Place exit;           // beside it, on the road
  const char* onward;   // the record of the village a cart goes to, or null
  const char* onwardText;
};

const Village villages[] = {
    {"village1", "Northwatch", "towns\\village1.pic", "Old Maren",
     {"The cave in the east hills", "breathes cold air. Trolls,", "they say. Go rested."},
     {40, 20}, nullptr, nullptr},
    {"village2", "Brookmere", "towns\\village2.pic", "Fisher Tam",
     {"The sea was calm the morning", "you came ashore. It has not", "been calm since."},
     {27, 44}, nullptr, nullptr},
    {"village3", "Westhaven", "towns\\village3.pic", "Carter Bess",
     {"My cart goes south to", "Brookmere, past the", "bandits' dunes. Hop on!"},
     {18, 30}, "village2", "Cart to Brookmere"},
};

const Village* villageFor(const std::string& record) {
  std::string key = record.substr(0, 8);
  std::size_t last = key.find_last_not_of(' ');
  key.erase(last == std::string::npos ? 0 : last + 1);
  for (const Village& v : villages)
    if (key == v.record) return &v;
  return nullptr;
}

std::string leaveTo(Place p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "        %02d%02d", p.x, p.y);
  return buf;
}

// For a village the demo does not know: a cell beside the link cell that
// holds this record, one the player may enter and that is no link itself.
bool cellBeside(const std::string& record, Place& out) {
  std::string links, map;
  if (!readGameFile(gameFiles::linkTable, links).ok() || !readGameFile(gameFiles::tileMap, map).ok())
    return false;
  constexpr std::size_t cells = 64 * 64;
  if (links.size() < imageHeaderBytes + cells * linkRecordBytes || map.size() < imageHeaderBytes + cells * 2)
    return false;
  std::string want = fixedWidth(record, linkRecordBytes);
  auto linkAt = [&](int x, int y) {
    return links.substr(imageHeaderBytes + linkRecordBytes * static_cast<std::size_t>(64 * y + x), linkRecordBytes);
  };
  auto cellAt = [&](int x, int y) {
    std::size_t at = imageHeaderBytes + 2 * static_cast<std::size_t>(64 * y + x);
    return static_cast<int16_t>(static_cast<uint8_t>(map[at]) | static_cast<uint8_t>(map[at + 1]) << 8);
  };
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (linkAt(x, y) != want) continue;
      const Place around[] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
      for (Place p : around) {
        p = {(p.x + 64) % 64, (p.y + 64) % 64};
        if (cellAt(p.x, p.y) > 30 && static_cast<uint8_t>(linkAt(p.x, p.y)[0]) <= 32) {
          out = p;
          return true;
        }
      }
    }
  return false;
}

void drawScene(const Village& v) {
  blankScreen();
  showPicture(v.picture);
  drawPanel(0, 0, 319, 19);
  drawHighlighted(centred(v.name), 6, v.name);
  drawPanel(0, 140, 319, 199);
}

// The person's words in the lower panel, until a key.
void talk(const Village& v) {
  fillBox(3, 143, 316, 196, panelColour);
  drawHighlighted(12, 146, std::string(v.person) + ":");
  for (int i = 0; i < 3; ++i) drawPlain(24, 158 + 12 * i, v.words[i]);
  waitKey();
}

// A night at the inn: HP and MP back to their most, in the player record.
void rest(const Village& v) {
  std::vector<std::string> record;
  std::string problem;
  hideScreen();
  if (!readRecordLines(playerFile, recordLines, record, problem)) {
    showMessage({"The inn cannot take you in:", problem});
  } else {
    Hero hero = heroOf(record);
    hero.hp = hero.hpMax;
    hero.mp = hero.mpMax;
    putHero(record, hero);
    writeRecordLines(playerFile, record);
    blankScreen();
    const std::string night = "A night at the inn...";
    drawDim(centred(night), 96, night);
    showScreen();
    pause(90, false);
    hideScreen();
  }
  drawScene(v);
  const std::string rested = "HP and MP restored.";
  if (problem.empty()) {
    drawPanel(70, 24, 249, 41);
    drawPlain(centred(rested), 29, rested);
  }
  showScreen();
}

}  // namespace

void runVillage(const std::string& record) {
  flushKeyboard();
  const Village* v = villageFor(record);
  if (!v) {
    Place p{};
    bool found = cellBeside(record, p);
    showMessage({"Nobody lives here:", "\"" + record + "\""});
    answerGame(found ? leaveTo(p) : "        " + fixedWidth(record).substr(8, 4));
    return;
  }
  std::vector<std::string> lines;
  std::string problem;
  if (!readRecordLines(playerFile, recordLines, lines, problem)) {
    showMessage({"The village cannot be entered:", problem});
    answerGame(leaveTo(v->exit));
    return;
  }
  drawScene(*v);
  showScreen();
  std::vector<std::string> choices{"Rest at the inn", "Talk to " + std::string(v->person)};
  if (v->onward) choices.push_back(v->onwardText);
  choices.push_back("Leave");
  int last = static_cast<int>(choices.size()) - 1;
  int at = 0;
  for (;;) {
    int choice = chooseFrom(choices, 30, 148, 12, at);
    if (choice < 0 || choice == last) break;
    at = choice;
    if (choice == 0) {
      rest(*v);
    } else if (choice == 1) {
      talk(*v);
      fillBox(3, 143, 316, 196, panelColour);
    } else {
      hideScreen();
      answerGame(fixedWidth(v->onward));
      return;
    }
  }
  hideScreen();
  answerGame(leaveTo(v->exit));
}
