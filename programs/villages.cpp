// villages RECORD: the village or the boss that the link record names, as
// the game's description (villages.toml) has them: an inn, a shop, people
// to talk to, ways on, and a way out.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "os/files/fileio.h"
#include "programs/battle.h"
#include "programs/siblings.h"
#include "rt/textops.h"

namespace {

std::string recordKey(const std::string& record) {
  std::string key = record.substr(0, 8);
  std::size_t last = key.find_last_not_of(' ');
  key.erase(last == std::string::npos ? 0 : last + 1);
  return key;
}

std::string leaveTo(Cell p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "        %02d%02d", p.x, p.y);
  return buf;
}

// For a village the game does not describe: a cell beside the link cell
// that holds this record, one the player may enter and that is no link.
bool cellBeside(const std::string& record, Cell& out) {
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
      const Cell around[] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
      for (Cell p : around) {
        p = {(p.x + 64) % 64, (p.y + 64) % 64};
        if (cellAt(p.x, p.y) > 30 && static_cast<uint8_t>(linkAt(p.x, p.y)[0]) <= 32) {
          out = p;
          return true;
        }
      }
    }
  return false;
}

// One visit: the village, the record as it stands and its state.
struct Visit {
  const Description* d = nullptr;
  const Village* v = nullptr;
  std::vector<std::string> record;
  PlayerState state;

  void save() {
    putPlayerState(record, state, *d);
    writeRecordLines(playerFile, record);
  }
};

void drawScene(const Village& v) {
  blankScreen();
  showPicture(v.picture);
  drawPanel(0, 0, 319, 19);
  drawHighlighted(centred(v.name), 6, v.name);
  drawPanel(0, 140, 319, 199);
}

void clearLower() { fillBox(3, 143, 316, 196, panelColour); }

void showGold(int gold) {
  std::string text = "Gold " + std::to_string(gold);
  fillBox(236, 3, 316, 16, panelColour);
  drawHighlighted(316 - 4 - 8 * static_cast<int>(text.size()), 6, text);
}

// A line in a small panel under the name, until the scene is drawn again.
void note(const std::string& text) {
  drawPanel(70, 24, 249, 41);
  drawPlain(centred(text), 29, text);
}

std::string priced(const std::string& text, int price) {
  return price > 0 ? text + " (" + amount(price, "G") + ")" : text;
}

bool pay(Visit& visit, int price) {
  if (visit.state.gold < price) {
    note("Not enough gold.");
    return false;
  }
  visit.state.gold -= price;
  return true;
}

// Whether the words' conditions hold.
bool holds(const Words& w, const PlayerState& s) {
  for (const auto& f : w.ifSet)
    if (!s.hasFlag(f)) return false;
  for (const auto& f : w.unlessSet)
    if (s.hasFlag(f)) return false;
  for (const auto& item : w.has)
    if (countOf(s, item) == 0) return false;
  return true;
}

// The person's first words whose conditions hold in the lower panel, until
// a key; then what they set, give and take.
void talk(Visit& visit, const Person& p) {
  clearLower();
  drawHighlighted(12, 146, p.name + ":");
  auto said = std::find_if(p.words.begin(), p.words.end(), [&](const Words& w) { return holds(w, visit.state); });
  if (said != p.words.end())
    for (std::size_t i = 0; i < said->lines.size() && i < 3; ++i)
      drawPlain(24, 158 + 12 * static_cast<int>(i), said->lines[i]);
  waitKey();
  clearLower();
  if (said == p.words.end()) return;
  PlayerState before = visit.state;
  for (const auto& f : said->set) visit.state.setFlag(f);
  for (const auto& [id, n] : said->give) addItem(visit.state, id, n);
  for (const auto& [id, n] : said->take) addItem(visit.state, id, -n);
  if (!sameState(visit.state, before)) visit.save();
}

// A night at the inn: HP, MP or both back to their most.
void rest(Visit& visit, const Inn& inn) {
  if (!pay(visit, inn.price)) return;
  hideScreen();
  Hero hero = heroOf(visit.record);
  if (inn.restores != Inn::Restores::mp) hero.hp = hero.hpMax;
  if (inn.restores != Inn::Restores::hp) hero.mp = hero.mpMax;
  putHero(visit.record, hero);
  visit.save();
  blankScreen();
  const std::string night = "A night at the inn...";
  drawDim(centred(night), 96, night);
  showScreen();
  pause(90, false);
  hideScreen();
  drawScene(*visit.v);
  note(inn.restores == Inn::Restores::all ? "HP and MP restored."
       : inn.restores == Inn::Restores::hp ? "HP restored."
                                           : "MP restored.");
  showScreen();
}

// The shop: its wares at their prices, and the player's items at theirs
// when it buys.
void shop(Visit& visit, const Shop& shop) {
  const Description& d = *visit.d;
  int at = 0;
  for (;;) {
    clearLower();
    // The gold at the right of the name's panel: the wares may take two
    // columns of the lower one.
    showGold(visit.state.gold);
    std::vector<std::string> choices;
    for (const auto& id : shop.items) choices.push_back(d.item(id)->name + " " + amount(d.item(id)->price, "G"));
    if (shop.buys) choices.push_back("Sell");
    choices.push_back("Done");
    int choice = chooseInColumns(choices, 30, 148, 12, 4, 150, at);
    int n = static_cast<int>(shop.items.size());
    if (choice < 0 || choice == static_cast<int>(choices.size()) - 1) break;
    at = choice;
    if (choice < n) {
      const Item& item = *d.item(shop.items[static_cast<std::size_t>(choice)]);
      if (countOf(visit.state, item.id) >= mostOfAnItem) {
        note("You cannot carry more.");
      } else if (pay(visit, item.price)) {
        addItem(visit.state, item.id, 1);
        visit.save();
        note("Bought " + item.name + ".");
      }
      continue;
    }
    // Selling: what the player holds that the shop takes.
    std::vector<const Item*> held;
    for (const auto& [id, count] : visit.state.items)
      if (const Item* item = d.item(id); item && item->kind != Item::Kind::key) held.push_back(item);
    clearLower();
    if (held.empty()) {
      note("Nothing to sell.");
      continue;
    }
    std::vector<std::string> wares;
    for (const Item* item : held) wares.push_back(item->name + " " + amount(item->sell, "G"));
    int sold = chooseInColumns(wares, 30, 148, 12, 4, 150);
    if (sold < 0) continue;
    const Item& item = *held[static_cast<std::size_t>(sold)];
    addItem(visit.state, item.id, -1);
    visit.state.gold = std::min(mostGold, visit.state.gold + item.sell);
    visit.save();
    note("Sold " + item.name + ".");
  }
  clearLower();
  fillBox(236, 3, 316, 16, panelColour);
  drawHighlighted(centred(visit.v->name), 6, visit.v->name);
}

// Lines on a black screen, until a key.
void tellLines(const std::vector<std::string>& lines) {
  if (!lines.empty()) showMessage(lines);
}

// A boss's record: the battle once, then only the words after it.
void meetBoss(const Description& d, const Boss& boss, std::vector<std::string>& record) {
  PlayerState state = readPlayerState(record, d);
  if (state.hasFlag(boss.flag)) {
    tellLines(boss.after);
    answerGame(leaveTo(boss.exit));
    return;
  }
  tellLines(boss.before);
  seedFromClock();
  std::string picture = backdropPicture(d, boss.backdrop);
  BattleEnd end = runBattle(d, *d.foe(boss.foe), picture, true, record);
  if (end == BattleEnd::won) {
    state = readPlayerState(record, d);
    state.setFlag(boss.flag);
    putPlayerState(record, state, d);
  }
  if (end == BattleEnd::lost) {
    // The village's answer cannot end the game: the hero wakes outside.
    Hero hero = heroOf(record);
    hero.hp = 1;
    putHero(record, hero);
  }
  writeRecordLines(playerFile, record);
  if (end == BattleEnd::lost)
    showDefeat(d, heroOf(record).name);
  else
    hideScreen();
  answerGame(leaveTo(boss.exit));
}

}  // namespace

void runVillage(const std::string& record) {
  flushKeyboard();
  Description d;
  bool described = loadDescription(d);
  const std::string key = recordKey(record);
  const Village* v = described ? d.village(key) : nullptr;
  const Boss* boss = described ? d.boss(key) : nullptr;
  if (!v && !boss) {
    Cell p{};
    bool found = cellBeside(record, p);
    if (described) showMessage({"Nobody lives here:", "\"" + record + "\""});
    answerGame(found ? leaveTo(p) : "        " + fixedWidth(record).substr(8, 4));
    return;
  }
  Visit visit;
  visit.d = &d;
  visit.v = v;
  std::string problem;
  if (!readPlayerRecord(visit.record, problem)) {
    showMessage({"The village cannot be entered:", problem});
    answerGame(leaveTo(v ? v->exit : boss->exit));
    return;
  }
  if (boss) return meetBoss(d, *boss, visit.record);
  visit.state = readPlayerState(visit.record, d);
  drawScene(*v);
  showScreen();
  // The menu: the inn, the shop, each person, each way on, Leave.
  enum class Kind { inn, shop, person, travel };
  struct Choice {
    Kind kind;
    std::size_t index;
  };
  std::vector<std::string> labels;
  std::vector<Choice> choices;
  if (v->inn) {
    labels.push_back(priced("Rest at the inn", v->inn->price));
    choices.push_back({Kind::inn, 0});
  }
  if (v->shop) {
    labels.push_back("Shop");
    choices.push_back({Kind::shop, 0});
  }
  for (std::size_t i = 0; i < v->people.size(); ++i) {
    labels.push_back("Talk to " + v->people[i].name);
    choices.push_back({Kind::person, i});
  }
  for (std::size_t i = 0; i < v->travel.size(); ++i) {
    labels.push_back(priced(v->travel[i].text, v->travel[i].price));
    choices.push_back({Kind::travel, i});
  }
  labels.push_back("Leave");
  int last = static_cast<int>(labels.size()) - 1;
  int at = 0;
  for (;;) {
    int choice = chooseInColumns(labels, 30, 148, 12, 4, 150, at);
    if (choice < 0 || choice == last) break;
    at = choice;
    const Choice& c = choices[static_cast<std::size_t>(choice)];
    if (c.kind == Kind::inn) {
      rest(visit, *v->inn);
    } else if (c.kind == Kind::shop) {
      shop(visit, *v->shop);
    } else if (c.kind == Kind::person) {
      talk(visit, v->people[c.index]);
    } else {
      const Travel& t = v->travel[c.index];
      if (!pay(visit, t.price)) continue;
      if (t.price > 0) visit.save();
      hideScreen();
      answerGame(fixedWidth(t.to));
      return;
    }
  }
  hideScreen();
  answerGame(leaveTo(v->exit));
}
