// The player's state in the lines after the record's 20, and the level
// rules the battle and the status screen share.
#include "programs/playerstate.h"

#include <gtest/gtest.h>

namespace {

// Parses a small game held in three texts and hands back its description, the one fixture behind
// nearly all the expected numbers below. The values are picked so that each rule shows: halves in
// the level growth make rounding visible, level 3 has a table of its own, and the items include
// two weapons and one armour.
Description describedGame() {
  Description d;
  std::vector<Finding> faults;
  bool ok = readDescriptionTexts(
      {{"game.toml", R"([start]
gold = 7
items = { potion = 2 }
weapon = "stick"
flags = ["awake"]
[hero]
attack = 2
defence = 1
[levels]
attack = 1.5
defence = 0.5
exp = 10
max = 5
hp = 4
mp = 1
[[levels.level]]
level = 3
exp = 50
attack = 2
hp = 6
spells = ["fire"]
[[levels.level]]
level = 1
spells = ["heal", "fire"]
)"},
       {"battles.toml", "[spell.heal]\nname = \"Heal\"\neffect = \"heal\"\n[spell.fire]\nname = \"Fire\"\n"},
       {"items.toml", R"([item.potion]
name = "Potion"
[item.ether]
name = "Ether"
[item.stick]
name = "Stick"
kind = "weapon"
attack = 1
[item.sword]
name = "Sword"
kind = "weapon"
attack = 5
[item.mail]
name = "Mail"
kind = "armour"
defence = 3
)"}},
      "isle", d, faults);
  EXPECT_TRUE(ok);
  // Each fault becomes a failure with its own text, and the description is still returned, so a
  // broken fixture explains itself before the cases that rest on it fail.
  for (const auto& f : faults) ADD_FAILURE() << describeFinding(f);
  return d;
}

// Builds a record of 20 numbered lines followed by the given ones, so after[0] lands at index 20.
// The two blanks that end each numbered line would show any trimming when the record is compared
// after a write.
std::vector<std::string> record(std::vector<std::string> after) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) lines.push_back("line " + std::to_string(i) + "  ");
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

struct StateCase {
  const char* name;
  // The input of the case; the fields after this one are what reading it must give.
  std::vector<std::string> after;  // the lines after the 20
  int gold, exp;
  std::map<std::string, int> items;
  const char* weapon;
  const char* armour;
  std::vector<std::string> flags;
};

// A key without a line takes the start's value, but a line with an empty value really empties it:
// "weapon = " gives no weapon, not the stick. In unknownIdsDropped gem is not described, ether has
// no usable count, and mail is armour, so it cannot be the weapon either. Numbers too large are
// cut to their most, 999999 gold and 99 of an item, while unreadable or negative ones fall back to
// the start.
const StateCase stateCases[] = {
    {"noStateLinesReadAsTheStart", {}, 7, 0, {{"potion", 2}}, "stick", "", {"awake"}},
    {"everyLine",
     {"  gold = 35", "  exp = 120", "  items = potion:2 ether:1", "  weapon = sword", "  armour = mail",
      "  flags = troll_beaten met_maren"},
     35, 120, {{"potion", 2}, {"ether", 1}}, "sword", "mail", {"troll_beaten", "met_maren"}},
    {"emptyValues", {"  items = ", "  weapon = ", "  flags = "}, 7, 0, {}, "", "", {}},
    {"unknownIdsDropped", {"  items = potion:1 gem:4 ether:0 ether:x", "  weapon = mail", "  armour = ghost"},
     7, 0, {{"potion", 1}}, "", "", {"awake"}},
    {"rangesKept", {"  gold = 99999999", "  items = potion:250"}, 999999, 0, {{"potion", 99}}, "stick", "", {"awake"}},
    {"badNumberIsTheStart", {"  gold = lots", "  exp = -3"}, 7, 0, {{"potion", 2}}, "stick", "", {"awake"}},
    {"firstOfTwoWins", {"  gold = 1", "note", "gold=2"}, 1, 0, {{"potion", 2}}, "stick", "", {"awake"}},
};

// The plain TESTs of the same suite name below do not use this class; the parameterised ones run
// under the prefix Cases/, so the two sets stay apart.
class StateLines : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateLines, ReadAndWrittenBack) {
  const StateCase& c = GetParam();
  Description d = describedGame();
  std::vector<std::string> lines = record(c.after);
  PlayerState s = readPlayerState(lines, d);
  EXPECT_EQ(s.gold, c.gold);
  EXPECT_EQ(s.exp, c.exp);
  EXPECT_EQ(s.items, c.items);
  EXPECT_EQ(s.weapon, c.weapon);
  EXPECT_EQ(s.armour, c.armour);
  EXPECT_EQ(s.flags, c.flags);

  // Written back: the game's lines exactly, the rest reads as it was.
  std::vector<std::string> written = lines;
  writePlayerState(written, s);
  // 20 lines of the game and at least one for each of gold, exp, items, weapon, armour and flags,
  // even where the record had none of them.
  ASSERT_GE(written.size(), 26u);
  EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 20),
            std::vector<std::string>(lines.begin(), lines.begin() + 20));
  PlayerState again = readPlayerState(written, d);
  EXPECT_EQ(again.gold, s.gold);
  EXPECT_EQ(again.exp, s.exp);
  EXPECT_EQ(again.items, s.items);
  EXPECT_EQ(again.weapon, s.weapon);
  EXPECT_EQ(again.armour, s.armour);
  EXPECT_EQ(again.flags, s.flags);
  // And once more: nothing changes.
  std::vector<std::string> twice = written;
  writePlayerState(twice, again);
  EXPECT_EQ(twice, written);
}

// The case names become part of the test names, where gtest takes only letters, digits and
// underscores, and each only once.
INSTANTIATE_TEST_SUITE_P(Cases, StateLines, ::testing::ValuesIn(stateCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A known key is rewritten where it first stands and its second line goes, so "gold = 4" vanishes,
// while lines of no known key keep their places. Keys that had no line are added at the end; the
// items come out in the order of the map, ether before potion.
TEST(StateLines, WrittenInPlaceKeepingOtherLines) {
  Description d = describedGame();
  std::vector<std::string> lines = record({"an author's line", "  gold = 3", "  gold = 4", "  flags = awake", "last"});
  PlayerState s = readPlayerState(lines, d);
  s.gold = 40;
  s.items["ether"] = 3;
  s.setFlag("met_maren");
  // The flag is already set by the record; setting it again must not list it twice.
  s.setFlag("awake");
  writePlayerState(lines, s);
  std::vector<std::string> after(lines.begin() + 20, lines.end());
  EXPECT_EQ(after, (std::vector<std::string>{"an author's line", "  gold = 40", "  flags = awake met_maren", "last",
                                             "  exp = 0", "  items = ether:3 potion:2", "  weapon = stick",
                                             "  armour = "}));
}

TEST(StateLines, AShortRecordIsMadeTwentyLinesFirst) {
  Description d = describedGame();
  std::vector<std::string> lines = {"one", "two"};
  writePlayerState(lines, startState(d));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], "  gold = 7");
}

struct LevelCase {
  int level;
  int exp;         // needed
  int attack;      // with the sword
  int defence;     // with the mail
  int hpGain, mpGain;
  std::vector<std::string> spells;
};

// Experience is 10 for each level above the first unless a level's table says otherwise: level 5
// needs 40, level 3 its own 50. The attack bonus of level 3 lasts, so level 5 has 2 + 7 + 2 + 5 =
// 16, but its 6 extra HP count only on reaching level 3 itself: 4 + 6 = 10 there and 4 again at
// level 5. Fire, listed at levels 1 and 3, is known once.
const LevelCase levelCases[] = {
    // attack 2 + floor(1.5 L) + 2 from level 3 + 5; defence 1 + floor(0.5 L) + 3
    {1, 0, 2 + 1 + 5, 1 + 0 + 3, 4, 1, {"heal", "fire"}},
    {2, 10, 2 + 3 + 5, 1 + 1 + 3, 4, 1, {"heal", "fire"}},
    {3, 50, 2 + 4 + 2 + 5, 1 + 1 + 3, 10, 1, {"heal", "fire"}},
    {5, 40, 2 + 7 + 2 + 5, 1 + 2 + 3, 4, 1, {"heal", "fire"}},
};

TEST(Levels, RulesAtEachLevel) {
  Description d = describedGame();
  PlayerState s = startState(d);
  s.weapon = "sword";
  s.armour = "mail";
  for (const LevelCase& c : levelCases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    EXPECT_EQ(expForLevel(d, c.level), c.exp);
    EXPECT_EQ(attackAt(d, c.level, s), c.attack);
    EXPECT_EQ(defenceAt(d, c.level, s), c.defence);
    EXPECT_EQ(hpGainAt(d, c.level), c.hpGain);
    EXPECT_EQ(mpGainAt(d, c.level), c.mpGain);
    EXPECT_EQ(spellsKnownAt(d, c.level), c.spells);
  }
  // Without equipment only the level counts.
  EXPECT_EQ(attackAt(d, 2, PlayerState{}), 2 + 3);
  // Level 3 needs 50, level 4 the linear 30, so 30 reaches 4 but 49 not 3
  // alone: the highest level reached counts.
  EXPECT_EQ(levelForExp(d, 9), 1);
  EXPECT_EQ(levelForExp(d, 10), 2);
  EXPECT_EQ(levelForExp(d, 30), 4);
  // However much experience there is, the level stops at the description's max of 5.
  EXPECT_EQ(levelForExp(d, 1000000), 5);
}

// The table of level 4 stands before that of level 2 in the text, yet heal comes first in the
// list. Level 3 has no table and keeps what level 2 taught.
TEST(Levels, SpellsComeWithTheirLevel) {
  Description d;
  std::vector<Finding> faults;
  ASSERT_TRUE(readDescriptionTexts(
      {{"game.toml", "[[levels.level]]\nlevel = 4\nspells = [\"fire\"]\n[[levels.level]]\nlevel = 2\nspells = [\"heal\"]\n"},
       {"battles.toml", "[spell.heal]\nname = \"Heal\"\n[spell.fire]\nname = \"Fire\"\n"}},
      "isle", d, faults));
  EXPECT_TRUE(spellsKnownAt(d, 1).empty());
  EXPECT_EQ(spellsKnownAt(d, 3), std::vector<std::string>{"heal"});
  EXPECT_EQ(spellsKnownAt(d, 4), (std::vector<std::string>{"heal", "fire"}));
}

}  // namespace
