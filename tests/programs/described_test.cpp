// The standard programs on a small description of their own: weighted foes,
// spells, items, bosses, levels by experience, shops, words by flags, the
// status screen's items, spells, equipment and saves.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/battle.h"
#include "programs/siblings.h"
#include "tests/programs/programs_support.h"

namespace {

const char gameToml[] = R"(
[start]
gold = 20
items = { potion = 1 }
[hero]
attack = 2
defence = 10
[levels]
up = "experience"
exp = 10
hp = 5
mp = 2
[[levels.level]]
level = 1
spells = ["fire", "heal"]
[status]
show = ["name", "level", "hp", "mp", "exp", "gold", "attack", "defence", "weapon", "armour", "map"]
menu = ["resume", "items", "spells", "equip", "save", "quit"]
)";

const char battlesToml[] = R"(
[battle]
commands = ["attack", "magic", "item", "flee"]
flee = 1.0
defeat = ["All is lost."]
[foe.blob]
name = "Blob"
hp = 1
exp = 25
gold = 7
drops = [{ item = "potion", chance = 1.0 }]
[foe.wall]
name = "Wall"
frame = 1
hp = 9999
[foe.king]
name = "King"
hp = 1
[foe.brute]
name = "Brute"
hp = 9999
attack = 999
[[terrain]]
backdrop = "plain"
foes = [{ foe = "blob", weight = 1 }]
[[terrain]]
backdrop = "wall"
foes = [{ foe = "wall", weight = 1 }]
[spell.fire]
name = "Fire"
mp = 3
power = 5
[spell.heal]
name = "Heal"
mp = 2
effect = "heal"
power = 10
)";

const char itemsToml[] = R"(
[item.potion]
name = "Potion"
price = 8
hp = 20
[item.sword]
name = "Sword"
kind = "weapon"
price = 30
attack = 3
[item.club]
name = "Club"
kind = "weapon"
price = 5
attack = 1
[item.amulet]
name = "Amulet"
kind = "key"
)";

const char villagesToml[] = R"(
[village.town]
name = "Town"
picture = 'towns\town.pic'
exit = [3, 4]
shop = { items = ["potion"], buys = true }
travel = [{ to = "town2", text = "Cart", price = 5 }]
[[village.town.person]]
name = "Ann"
[[village.town.person.words]]
if = ["troll_beaten"]
lines = ["Thank you!"]
set = ["thanked"]
[[village.town.person.words]]
unless = ["met"]
lines = ["Hello. Take this."]
set = ["met"]
give = { potion = 1 }
[[village.town.person.words]]
has = ["amulet"]
lines = ["An amulet! Mine!"]
take = { amulet = 1 }
[[village.town.person.words]]
lines = ["Hello again."]
[village.town2]
name = "Town Two"
picture = 'towns\town2.pic'
exit = [5, 6]
[boss.lair]
foe = "king"
backdrop = "plain"
flag = "troll_beaten"
exit = [7, 8]
before = ["It wakes."]
after = ["Nothing stirs."]
[boss.den]
foe = "brute"
backdrop = "plain"
flag = "brute_beaten"
exit = [9, 9]
)";

class DescribedTest : public SiblingTest {
 protected:
  void SetUp() override {
    SiblingTest::SetUp();
    writeDescription("game.toml", gameToml);
    writeDescription("battles.toml", battlesToml);
    writeDescription("items.toml", itemsToml);
    writeDescription("villages.toml", villagesToml);
    writeFile(dir.path(), "temp.loc", std::string(" 12 \r\n 5 \r\n"));
  }
  // The sample record at level 1 with state lines after line 20.
  void writeHero(int hp, int mp, const std::vector<std::string>& state) {
    auto l = sampleRecord(1, hp, 30, mp, 9);
    l.insert(l.end(), state.begin(), state.end());
    writeRecord(l);
  }
  std::vector<std::string> stateLines(const std::string& rel = "saves/p1.nfo") {
    auto l = record(rel);
    return std::vector<std::string>(l.begin() + std::min<std::ptrdiff_t>(20, static_cast<std::ptrdiff_t>(l.size())), l.end());
  }
};

struct Case {
  const char* name;
  std::vector<std::string> state;  // the record's lines after line 20
  int hp, mp;                      // the record's HP (of 30) and MP (of 9), at level 1
  std::function<void()> program;
  std::string keys;
  std::string answer;
  std::vector<std::string> stateAfter;  // state lines there after; none: as before
  std::vector<std::string> heroAfter;  // lines 2 to 6 after, or none when as before
};

class DescribedCase : public DescribedTest, public testing::WithParamInterface<Case> {};

TEST_P(DescribedCase, Plays) {
  const Case& c = GetParam();
  writeHero(c.hp, c.mp, c.state);
  auto before = record();
  ASSERT_TRUE(run(c.keys, c.program));
  EXPECT_EQ(answer(), c.answer + "\r\n");
  // Nothing changed: no state lines added; else the lines named are among
  // them (the others hold the start's values).
  std::vector<std::string> state = stateLines();
  if (c.stateAfter.empty()) {
    EXPECT_EQ(state, c.state);
  }
  for (const auto& line : c.stateAfter)
    EXPECT_NE(std::find(state.begin(), state.end(), line), state.end()) << line << " not in the record";
  auto after = record();
  ASSERT_GE(after.size(), 20u);
  std::vector<std::string> hero(after.begin() + 1, after.begin() + 6);
  EXPECT_EQ(hero, c.heroAfter.empty() ? std::vector<std::string>(before.begin() + 1, before.begin() + 6) : c.heroAfter);
  for (std::size_t i = 6; i < 20; ++i) EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
}

std::function<void()> fight(const char* backdrop) {
  return [backdrop] { runFight(backdrop); };
}
std::function<void()> village(const char* record) {
  return [record] { runVillage(record); };
}
const std::function<void()> stats = [] { runStats(); };

// Lines 2 to 6 of the sample record.
std::vector<std::string> heroLines(int level, int hp, int hpMax, int mp, int mpMax) {
  auto l = SiblingTest::sampleRecord(level, hp, hpMax, mp, mpMax);
  return std::vector<std::string>(l.begin() + 1, l.begin() + 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescribedCase,
    testing::Values(
        // 25 exp reach level 3 (10 and 20 needed): two levels at once, each
        // HP + 5 and MP + 2; the gold and the sure drop go with them.
        Case{"BattleExperienceLevelsUpTwice", {}, 30, 9, fight("fight\\plain"), "type Enter\n", "Won",
             {"  gold = 27", "  exp = 25", "  items = potion:2"}, heroLines(3, 40, 40, 13, 13)},
        // Two battle spells: a list; Fire costs 3.
        Case{"BattleSpellFromAList", {}, 30, 9, fight("fight\\plain"), "type Down Enter\ntype Enter\n", "Won",
             {"  gold = 27", "  exp = 25", "  items = potion:2"}, heroLines(3, 40, 40, 10, 13)},
        // Heal from the list, then flee (sure): the wall hits once for 1
        // (defence 10).
        Case{"BattleHealSpell", {}, 5, 9, fight("fight\\wall"), "type Down Enter\ntype Down Enter\ntype Up Enter\n",
             "Won", {}, heroLines(1, 14, 30, 7, 9)},
        // The potion: HP + 20, the last one gone.
        Case{"BattleItem", {}, 5, 9, fight("fight\\wall"), "type Down Down Enter\ntype Enter\ntype Up Enter\n", "Won",
             {"  items = "}, heroLines(1, 24, 30, 9, 9)},
        // A backdrop no terrain names brings the first terrain's foe; 30
        // exp reach level 4.
        Case{"BattleUnknownBackdrop", {"  exp = 5"}, 30, 9, fight("fight\\nowhere"), "type Enter\n", "Won",
             {"  exp = 30", "  gold = 27", "  items = potion:2"}, heroLines(4, 45, 45, 15, 15)},
        // A boss: the words, no flight (the refusal gives no turn), the flag.
        Case{"BossNoFlight", {}, 30, 9, village("lair"), "type Enter\ntype Up Enter\ntype Enter\n", "        0708",
             {"  flags = troll_beaten"}, {}},
        Case{"BossAlreadyBeaten", {"  flags = troll_beaten"}, 30, 9, village("lair"), "type Enter\n", "        0708",
             {}, {}},
        // Lost to a boss: the defeat screen, then outside with 1 HP.
        Case{"BossLost", {}, 30, 9, village("den"), "type Enter\n", "        0909", {}, heroLines(1, 1, 30, 9, 9)},
        // The shop: buy a potion for 8, sell one for 4 (half its price).
        Case{"ShopBuys", {}, 30, 9, village("town"), "type Enter\ntype Enter\ntype Esc\ntype Up Enter\n", "        0304",
             {"  gold = 12", "  items = potion:2"}, {}},
        Case{"ShopSells", {}, 30, 9, village("town"), "type Enter\ntype Down Enter\ntype Enter\ntype Esc\ntype Up Enter\n",
             "        0304", {"  gold = 24", "  items = "}, {}},
        Case{"ShopWantsGold", {"  gold = 5"}, 30, 9, village("town"), "type Enter\ntype Enter\ntype Esc\ntype Up Enter\n",
             "        0304", {}, {}},
        // Words by flags and items: the first entry that holds.
        Case{"WordsFirstMeeting", {}, 30, 9, village("town"), "type Down Enter\ntype Space\ntype Down Down Enter\n",
             "        0304", {"  items = potion:2", "  flags = met"}, {}},
        Case{"WordsAfterTheBoss", {"  flags = met troll_beaten"}, 30, 9, village("town"),
             "type Down Enter\ntype Space\ntype Down Down Enter\n", "        0304", {"  flags = met troll_beaten thanked"}, {}},
        Case{"WordsTakeAnItem", {"  items = amulet:1", "  flags = met"}, 30, 9, village("town"),
             "type Down Enter\ntype Space\ntype Down Down Enter\n", "        0304", {"  items = ", "  flags = met"}, {}},
        // Travel: its price paid, or not without the gold.
        Case{"TravelPaid", {}, 30, 9, village("town"), "type Down Down Enter\n", "town2       ", {"  gold = 15"}, {}},
        Case{"TravelWantsGold", {"  gold = 3"}, 30, 9, village("town"), "type Down Down Enter\ntype Down Enter\n",
             "        0304", {}, {}},
        // The status screen: a potion, the field's heal, equipment.
        Case{"StatusUsesAnItem", {}, 5, 9, stats, "type Down Enter\ntype Enter\ntype Esc\n", "resume", {"  items = "},
             heroLines(1, 25, 30, 9, 9)},
        Case{"StatusCastsHeal", {}, 5, 9, stats, "type Down Down Enter\ntype Enter\ntype Esc\n", "resume", {},
             heroLines(1, 15, 30, 7, 9)},
        Case{"StatusEquips", {"  items = club:1 sword:1", "  weapon = club"}, 30, 9, stats,
             "type Down Down Down Enter\ntype Down Enter\ntype Esc\n", "resume",
             {"  items = club:2", "  weapon = sword"}, {}}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(FoeByWeight, EachTakesAsManyDrawsAsItsWeight) {
  struct Pick {
    std::vector<int> weights;
    int draw;
    std::size_t foe;
  };
  const Pick picks[] = {{{1, 3}, 0, 0}, {{1, 3}, 1, 1}, {{1, 3}, 3, 1}, {{2, 1, 1}, 1, 0},
                        {{2, 1, 1}, 2, 1}, {{2, 1, 1}, 3, 2}, {{5}, 4, 0}};
  for (const Pick& p : picks) EXPECT_EQ(pickByWeight(p.weights, p.draw), p.foe) << "draw " << p.draw;
}

TEST_F(DescribedTest, ASaveCarriesTheStateLines) {
  writeHero(30, 9, {"  gold = 35", "  flags = met", "  x-note = kept"});
  // Save (the fifth entry), slot 2, then Resume.
  ASSERT_TRUE(run("type Down Down Down Down Enter\ntype Down Enter\ntype Up Up Up Up Enter\n", [] { runStats(); }));
  EXPECT_EQ(answer(), "resume\r\n");
  EXPECT_EQ(stateLines("saves/2.sav"), (std::vector<std::string>{"  gold = 35", "  flags = met", "  x-note = kept"}));
}

// A description that cannot be read: its fault on a screen, and an answer
// that lets the map go on; the record stays as it was.
struct Broken {
  const char* name;
  std::function<void()> program;
  const char* answer;  // "": none
};

class FaultyDescription : public DescribedTest, public testing::WithParamInterface<Broken> {};

TEST_P(FaultyDescription, IsShownAndTheMapGoesOn) {
  writeDescription("battles.toml", "[foe.blob]\nname = \"Blob\"\nhp = 0\n");
  writeHero(30, 9, {});
  std::string before = readText(dir / "saves/p1.nfo");
  ASSERT_TRUE(run("type Enter\n", GetParam().program));
  EXPECT_GT(frames, 60u) << "the fault was not on the screen";
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), before);
  if (*GetParam().answer)
    EXPECT_EQ(answer(), std::string(GetParam().answer) + "\r\n");
  else
    EXPECT_FALSE(fileExists(dir / "temp.loc") && answer() != " 12 \r\n 5 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultyDescription,
                         testing::Values(Broken{"Fight", fight("fight\\plain"), "Won"},
                                         Broken{"Village", village("town"), "            "},
                                         Broken{"Stats", stats, "resume"},
                                         Broken{"Cinema", [] { runCinema("1"); }, ""}),
                         [](const testing::TestParamInfo<Broken>& i) { return std::string(i.param.name); });

}  // namespace
