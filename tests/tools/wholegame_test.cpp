// A whole game made of data files only, as rpgtool new writes it, played
// headless by its own script on the standard programs of this build: the
// shop, the boss fought once and its flag in a person's words, a level
// gained, a save to a slot and its reload, each seen in the record's state
// lines and on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "pc/romfont.h"
#include "tests/support/flow_support.h"
#include "tests/tools/tools_support.h"
#include "tools/rpgtool/newgame.h"

namespace {

namespace fs = std::filesystem;

// Where the screen shows text in the game's font, as (x, y) of its box:
// each row of the letters there has one colour, which no other pixel of that
// row of the box has (the shadow's aside).
std::vector<std::pair<int, int>> placesOf(const ScreenDump& d, const std::string& text) {
  std::vector<std::pair<int, int>> out;
  const int w = 8 * static_cast<int>(text.size()) + 1, h = 9;
  RefPage letters = blankPage();
  refText(letters, 0, 0, text, 255, 255, 254, 254);
  for (int y = 0; y + h <= 200; ++y) {
    for (int x = 0; x + w <= 320; ++x) {
      bool all = true;
      for (int j = 0; j < 8 && all; ++j) {
        int colour = -1;
        for (int i = 0; i < w && all; ++i) {
          if (letters[j * 320 + i] != 255) continue;
          int c = d.pixels[(y + j) * 320 + x + i];
          if (colour < 0) colour = c;
          all = c == colour;
        }
        for (int i = 0; i < w && all && colour >= 0; ++i)
          if (letters[j * 320 + i] == 0) all = d.pixels[(y + j) * 320 + x + i] != colour;
      }
      if (all) out.push_back({x, y});
    }
  }
  return out;
}

bool shows(const ScreenDump& d, const std::string& text) { return !placesOf(d, text).empty(); }

// Whether the texts stand on one row, left to right: a label and its value.
bool showsInARow(const ScreenDump& d, const std::vector<std::string>& texts) {
  for (const auto& [x, y] : placesOf(d, texts[0])) {
    bool all = true;
    int right = x;
    for (std::size_t i = 1; i < texts.size() && all; ++i) {
      bool found = false;
      for (const auto& [x2, y2] : placesOf(d, texts[i]))
        if (y2 == y && x2 > right && !found) {
          found = true;
          right = x2;
        }
      all = found;
    }
    if (all) return true;
  }
  return false;
}

// The state lines of a record, after its 20 lines: "gold" -> "35".
std::map<std::string, std::string> stateOf(const std::string& record) {
  std::map<std::string, std::string> out;
  std::istringstream in(record);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (++n <= 20) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t eq = line.find(" = ");
    if (line.rfind("  ", 0) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 3);
    out[line.substr(2, eq - 2)] = value;
  }
  return out;
}

TEST(WholeGameLooks, TheFinderSeesTextWhereItIsDrawnOnly) {
  ScreenDump d;
  d.pixels = Bytes(64000, 170);
  RefPage page = blankPage();
  refText(page, 37, 91, "Gold: 42", 31, 16, 15, 0);
  for (std::size_t i = 0; i < page.size(); ++i)
    if (page[i]) d.pixels[i] = page[i];
  EXPECT_TRUE(shows(d, "Gold: 42"));
  EXPECT_TRUE(showsInARow(d, {"Gold:", "42"}));
  EXPECT_FALSE(showsInARow(d, {"42", "Gold:"}));
  EXPECT_FALSE(shows(d, "Gold: 43"));
  EXPECT_FALSE(shows(d, "Old: 42 "));
  std::string record;
  for (int i = 0; i < 20; ++i) record += "  line = " + std::to_string(i) + "\r\n";
  EXPECT_EQ(stateOf(record + "  gold = 4\r\n  items = potion:2 sword:1\r\n  armour = \r\n"),
            (std::map<std::string, std::string>{{"gold", "4"}, {"items", "potion:2 sword:1"}, {"armour", ""}}));
}

// The game rpgtool new writes, packed and played by its own play.script on
// the standard programs: it holds no program of its own.
class WholeGame : public testing::Test {
 protected:
  void SetUp() override {
    rpgtool::newGame(t / "isle");
    ToolRun pack = runRpgtool({"pack", t / "isle/src", t / "isle/game"});
    ASSERT_EQ(pack.status, 0) << pack.error;
    fs::create_directories(t / "run");
  }
  ScreenDump dump(const std::string& name) {
    ScreenDump d = readScreenDump(t / ("run/" + name + ".screen"));
    EXPECT_TRUE(d.ok) << name;
    if (!d.ok) d.pixels = Bytes(64000, 0);
    return d;
  }
  TempDir t;
};

TEST_F(WholeGame, ShopBossLevelSaveAndLoadPlayFromTheDescription) {
  for (const char* program : {"cinema", "fight", "villages", "stats"})
    ASSERT_FALSE(fileExists(t / ("isle/game/" + std::string(program)))) << program;
  ToolRun run = runTool({RPG_BINARY, "--headless", "--game-dir", t / "isle/game", "--script", t / "isle/play.script",
                         "--trace", t / "trace.txt"},
                        t / "run");
  ASSERT_EQ(run.status, 0) << run.error << run.output;
  std::string trace = readText(t / "trace.txt");
  for (const char* program : {"cinema", "villages", "stats"})
    EXPECT_NE(trace.find("program \"" + std::string(program) + "\" standard"), std::string::npos) << program;
  EXPECT_EQ(trace.find("\" game"), std::string::npos) << "a program of the game's own ran";

  // The shop: 50 gold and a potion at the start; a potion (8) and a sword
  // (30) bought leave 12 and two potions.
  EXPECT_TRUE(showsInARow(dump("03-status"), {"Gold", "50"}));
  EXPECT_TRUE(showsInARow(dump("04-items"), {"Potion", "1"}));
  EXPECT_TRUE(showsInARow(dump("06-bought"), {"Gold", "42"}));
  EXPECT_TRUE(showsInARow(dump("08-status-bought"), {"Gold", "12"}));
  ScreenDump items = dump("09-items-bought");
  EXPECT_TRUE(showsInARow(items, {"Potion", "2"}));
  EXPECT_TRUE(showsInARow(items, {"Bronze Sword", "1"}));
  ScreenDump equipped = dump("10-equipped");
  EXPECT_TRUE(showsInARow(equipped, {"Weapon", "Bronze Sword"}));
  EXPECT_TRUE(showsInARow(equipped, {"Attack", "6"}));

  // The troll, fought once; its flag changes Old Maren's words, also after
  // the save is loaded again.
  EXPECT_TRUE(shows(dump("07-maren"), "A troll sleeps in the cave"));
  EXPECT_TRUE(shows(dump("11-cave"), "Something big stirs"));
  EXPECT_TRUE(shows(dump("12-troll"), "Cave Troll"));
  ScreenDump again = dump("13-cave-again");
  EXPECT_TRUE(shows(again, "The cave is empty and still."));
  EXPECT_FALSE(shows(again, "Cave Troll"));
  for (const char* name : {"14-maren-after", "19-maren-loaded"}) {
    ScreenDump d = dump(name);
    EXPECT_TRUE(shows(d, "The troll is gone! The road")) << name;
    EXPECT_FALSE(shows(d, "A troll sleeps in the cave")) << name;
  }

  // A level gained by the troll's experience, its 40 gold; then the same
  // after the save to slot 2 is loaded.
  for (const char* name : {"15-status-won", "18-status-loaded"}) {
    ScreenDump d = dump(name);
    EXPECT_TRUE(showsInARow(d, {"Level", "2"})) << name;
    EXPECT_TRUE(showsInARow(d, {"Exp", "15"})) << name;
    EXPECT_TRUE(showsInARow(d, {"Gold", "52"})) << name;
    EXPECT_TRUE(showsInARow(d, {"Weapon", "Bronze Sword"})) << name;
  }
  EXPECT_TRUE(shows(dump("16-saved"), "Saved to slot 2"));

  // The record: the slot and the loaded game carry the same state lines,
  // and the level in line 2.
  const std::map<std::string, std::string> state = {
      {"gold", "52"}, {"exp", "15"}, {"items", "potion:2"}, {"weapon", "sword"}, {"flags", "troll_beaten"}};
  std::string slot = readText(t / "isle/game/saves/2.sav"), loaded = readText(t / "isle/game/saves/p1.nfo");
  for (const auto& [key, value] : state) {
    EXPECT_EQ(stateOf(slot)[key], value) << key;
    EXPECT_EQ(stateOf(loaded)[key], value) << key;
  }
  EXPECT_NE(slot.find("\r\n  level = 2"), std::string::npos);
}

}  // namespace
