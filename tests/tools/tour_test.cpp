// The demo tour runs to its end on the demo game, as play.sh runs it: the
// game's own programs started by the game, headless.
#include <cmath>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/flow_support.h"
#include "tests/tools/tools_support.h"

namespace {

namespace fs = std::filesystem;

struct TraceLine {
  uint64_t frame = 0;
  std::string event, args;
};

std::vector<TraceLine> parseTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    TraceLine t;
    words >> t.frame >> t.event;
    std::getline(words, t.args);
    if (!t.args.empty() && t.args[0] == ' ') t.args.erase(0, 1);
    lines.push_back(t);
  }
  return lines;
}

// The brightness of palette index i in the dump's colour registers, 0..1.
double brightness(const ScreenDump& d, uint8_t i) {
  const uint8_t* c = d.dac.data() + 3 * i;
  return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 63.0;
}

struct Placed {
  int x, y;
  std::string text;
};

// The mean difference in brightness between the letters of the texts (not
// their shadow) and the background in the same rows at one column beside
// them.
double letterContrast(const ScreenDump& d, const std::vector<Placed>& texts, int besideColumn) {
  RefPage letters = blankPage();
  for (const Placed& p : texts) refText(letters, p.x, p.y, p.text, 255, 255, 254, 254);
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (letters[i] != 255) continue;
    sum += brightness(d, d.pixels[i]) - brightness(d, d.pixels[i / 320 * 320 + besideColumn]);
    ++n;
  }
  return n ? sum / n : 0;
}

// A copy of the build's demo game, with its programs, that a run may change.
class Tour : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", t / "game", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "copying the demo game (is the demo-game target built?): " << ec.message();
  }
  // Runs the game headless on the copy with a script of demo/ or given text,
  // in a folder of its own (dumps land there).
  ToolRun play(const std::string& name, const std::string& scriptFile) {
    fs::create_directories(t / name);
    return runTool({RPG_BINARY, "--headless", "--game-dir", t / "game", "--script", scriptFile,
                    "--trace", t / (name + ".trace")},
                   t / name);
  }
  std::string demoScript(const std::string& file) { return std::string(RPG_SOURCE_DIR) + "/demo/" + file; }
  std::vector<TraceLine> trace(const std::string& name) { return parseTrace(readText(t / (name + ".trace"))); }
  static std::vector<std::string> argsOfEvent(const std::vector<TraceLine>& trace, const std::string& event) {
    std::vector<std::string> out;
    for (const auto& l : trace)
      if (l.event == event) out.push_back(l.args);
    return out;
  }
  TempDir t;
};

TEST_F(Tour, PlaysANewGameToASaveAndLoadsItAgain) {
  ToolRun run = play("tour", demoScript("tour.script"));
  ASSERT_EQ(run.status, 0) << run.error << run.output;
  const char* const dumps[] = {"01-title", "02-slots",   "03-intro-offer", "04-intro",
                               "05-map",   "06-battle",  "07-won",         "08-village",
                               "09-inn",   "10-status",  "11-save",        "12-saved",
                               "13-title-again", "14-slots-saved"};
  for (const char* dump : dumps) {
    EXPECT_TRUE(fileExists(t / "tour/" + std::string(dump) + ".png")) << dump;
    EXPECT_EQ(readFile(t / "tour/" + std::string(dump) + ".screen").size(), 64000u + 768u) << dump;
  }

  // The intro's seven scenes, one battle, the village at the road's west
  // end, and the status screen, in this order.
  std::vector<TraceLine> lines = trace("tour");
  std::vector<std::string> execs = argsOfEvent(lines, "exec");
  const std::vector<std::string> expected = {
      "\"copy saves\\\\start.nfo saves\\\\p1.nfo\"", "\"cinema 1\"", "\"cinema 2\"", "\"cinema 3\"",
      "\"cinema 4\"", "\"cinema 5\"", "\"cinema 6\"", "\"cinema 7\"", "\"fight fight\\\\grass1\"",
      "\"villages village3    \"", "\"stats\""};
  EXPECT_EQ(execs, expected);

  // On the first map view the hero's dot on the minimap (cell x, y at
  // 243 + x, 13 + y) is brighter than every minimap pixel within two of it
  // by two thirds of the range or more: the land around it is dark.
  std::string lastView;
  for (const auto& l : lines) {
    if (l.event == "view") lastView = l.args;
    if (l.event == "dump" && l.args == "\"05-map\"") break;
  }
  std::istringstream at(lastView);
  int heroX = -1, heroY = -1;
  at >> heroX >> heroY;
  ASSERT_TRUE(heroX >= 2 && heroX <= 61 && heroY >= 2 && heroY <= 61) << lastView;
  ScreenDump map = readScreenDump(t / "tour/05-map.screen");
  ASSERT_TRUE(map.ok);
  auto mapPixel = [&](int dx, int dy) {
    return brightness(map, map.pixels[static_cast<std::size_t>((13 + heroY + dy) * 320 + 243 + heroX + dx)]);
  };
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (dx || dy) {
        EXPECT_GE(mapPixel(0, 0) - mapPixel(dx, dy), 2.0 / 3) << dx << ", " << dy;
      }

  // Slot 2 holds the current record at the position of the status screen:
  // level 2 from the battle, HP and MP full from the inn, the slot colours
  // of the demo's used slots; every other line as the new game's record
  // has it.
  std::vector<std::string> start = crlfSplit(readText(t / "game/saves/start.nfo"));
  std::vector<std::string> saved = crlfSplit(readText(t / "game/saves/2.sav"));
  ASSERT_EQ(saved.size(), 20u);
  std::vector<std::string> want = start;
  want[1] = "  level = 2 ";
  want[2] = "  hp = 29  ";
  want[3] = "  maxhp = 29  ";
  want[4] = "  mp = 8  ";
  want[5] = "  maxmp = 8  ";
  want[14] = " pan = 3";
  want[15] = "  face = 0";
  want[16] = "  shadow = 1";
  want[17] = "  gamedist = 1";
  want[18] = "  mapx = 18";
  want[19] = "  mapy = 30";
  EXPECT_EQ(saved, want);

  // The slot screen after Quit shows it.
  std::array<RefSlot, 3> slots{};
  slots[0] = {false, 3, 0, 1, "Aldric", "Level: 7 ", "HP: 58  /71  ", "MP: 14 /22 "};
  slots[1] = {false, 3, 0, 1, "Wren", "Level: 2 ", "HP: 29  /29  ", "MP: 8  /8  "};
  ScreenDump d = readScreenDump(t / "tour/14-slots-saved.screen");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refSlotScreen(slots, 0)), "");
  // Legibly: slot 2's letters, and the status screen's message before, are
  // on average brighter or darker than the panel behind them by a third of
  // the range or more (column 150 lies between the slot's name and numbers).
  const RefSlot& two = slots[1];
  EXPECT_GE(std::abs(letterContrast(
                d, {{10, 84, two.name}, {210, 84, two.level}, {210, 94, two.hp}, {210, 104, two.mp}}, 150)),
            1.0 / 3);
  ScreenDump saving = readScreenDump(t / "tour/12-saved.screen");
  ASSERT_TRUE(saving.ok);
  EXPECT_GE(std::abs(letterContrast(saving, {{100, 164, "Saved to slot 2"}}, 30)), 1.0 / 3);

  // Quit on the title ended the program, one fade after the last key and
  // not by running out of script.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().event, "exit");
  EXPECT_EQ(lines.back().args, "0");
  uint64_t lastKey = 0;
  for (const auto& l : lines)
    if (l.event == "key") lastKey = l.frame;
  EXPECT_LT(lines.back().frame - lastKey, 150u) << "the tour's last wait is 300 frames";

  // The second run loads slot 2 and starts where it was saved.
  ToolRun again = play("load", demoScript("tour-load.script"));
  ASSERT_EQ(again.status, 0) << again.error << again.output;
  std::vector<TraceLine> loaded = trace("load");
  EXPECT_EQ(argsOfEvent(loaded, "start"), std::vector<std::string>{"\"saves\\\\2.sav\""});
  std::vector<std::string> views = argsOfEvent(loaded, "view");
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(views.front().substr(0, 6), "18 30 ");
  EXPECT_EQ(readText(t / "game/saves/2.sav"), crlfLines(want));
}

// Title, New Game, no intro, then north onto the grass where the first
// battle of the tour waits.
const char toTheBattle[] =
    "polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\ntype n\npasses 1\nhold Up\npasses 1\n";

TEST_F(Tour, ADefeatEndsTheGameAtTheTitle) {
  // A hero with 1 HP falls to the slime's first blow.
  std::string start = readText(t / "game/saves/start.nfo");
  start.replace(start.find("  hp = 24  "), 11, "  hp = 1   ");
  writeFile(t / "game", "saves/start.nfo", start);
  writeFile(t.path(), "defeat.script",
            std::string(toTheBattle) +
                "polls 1\ntype Enter\nframes 1200\npolls 1\ndump title\ntype Down Enter\nframes 300\nend\n");
  ToolRun run = play("defeat", t / "defeat.script");
  ASSERT_EQ(run.status, 0) << run.error << run.output;
  EXPECT_EQ(readText(t / "game/temp.loc"), "Quit\r\n");
  std::vector<TraceLine> lines = trace("defeat");
  EXPECT_EQ(argsOfEvent(lines, "title").size(), 2u);
  ScreenDump d = readScreenDump(t / "defeat/title.screen");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refTitle(pictureOf(t / "game", "graphics/kv.pic"), true, false)), "");
}

TEST_F(Tour, TheCartOfWesthavenLeadsOnToBrookmere) {
  // West along the road to Westhaven, the cart to Brookmere, and out.
  writeFile(t.path(), "cart.script",
            std::string("polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\ntype n\npasses 1\n"
                        "hold Left\npasses 6\ntype Down Down Enter\ntype Up Enter\nrelease\npasses 1\nend\n"));
  ToolRun run = play("cart", t / "cart.script");
  ASSERT_EQ(run.status, 0) << run.error << run.output;
  std::vector<TraceLine> lines = trace("cart");
  std::vector<std::string> execs = argsOfEvent(lines, "exec");
  ASSERT_GE(execs.size(), 2u);
  EXPECT_EQ(execs[execs.size() - 2], "\"villages village3    \"");
  EXPECT_EQ(execs.back(), "\"villages village2    \"");
  std::vector<std::string> views = argsOfEvent(lines, "view");
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(views.back().substr(0, 6), "27 44 ");
}

}  // namespace
