// The game description's reader: every fault names the file, the line and
// the key; a good description reads into the values written.
#include "programs/description.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/gamedir.h"

namespace {

// Joins the findings one to a line as the message of a failed check, so the log shows what the
// reader said and not just a wrong count.
std::string allFindings(const std::vector<Finding>& fs) {
  std::string s;
  for (const auto& f : fs) s.append(describeFinding(f)).append("\n");
  return s;
}

// One row of the table below: a single file whose text holds one mistake, and what the reader must
// say of it. The strings are literals, so a copied row stays good for the whole run.
struct Broken {
  const char* name;
  const char* file;
  const char* text;
  // Matched from the first character on, so a prefix may stop short of the key's end. Rows ending
  // in ": " pin the whole key, as "start.items.potion: " does; syntax faults give the file and
  // line with no key.
  const char* prefix;  // of the one finding: "FILE:LINE: KEY"
  // Looked for anywhere in the finding, so the rest of the wording can change without breaking the
  // row.
  const char* words;   // in what is said of it
};

const Broken brokenCases[] = {
    {"syntax", "game.toml", "[game]\nname = \"A\"\nauthor = = 2\n", "game.toml:3: ", "unknown value"},
    {"tableTwice", "game.toml", "[game]\nname = \"A\"\n[game]\nversion = \"1\"\n", "game.toml:3: ", "already exists"},
    {"unknownKey", "game.toml", "[game]\nname = \"A\"\nnmae = \"B\"\n", "game.toml:3: game.nmae", "unknown key"},
    {"unknownTable", "game.toml", "[game]\nname = \"A\"\n\n[hreo]\nattack = 1\n", "game.toml:4: hreo", "unknown key"},
    {"wrongType", "game.toml", "[start]\ngold = \"many\"\n", "game.toml:2: start.gold", "must be an integer, not a string"},
    {"outOfRange", "game.toml", "[start]\ngold = 1000000\n", "game.toml:2: start.gold", "must be 0 to 999999, not 1000000"},
    {"unknownEnum", "game.toml", "[levels]\nup = \"faster\"\n", "game.toml:2: levels.up", "\"faster\" is none of experience, stronger-foe"},
    {"unknownMenuWord", "game.toml", "[status]\nmenu = [\"resume\", \"dance\", \"quit\"]\n", "game.toml:2: status.menu[2]", "\"dance\" is none of"},
    {"menuWithoutQuit", "game.toml", "[status]\nmenu = [\"resume\"]\n", "game.toml:2: status.menu", "must hold \"quit\""},
    {"badFlagId", "game.toml", "[start]\nflags = [\"Met Maren\"]\n", "game.toml:2: start.flags[1]", "is not an id"},
    {"nameNotAscii", "game.toml", "[game]\nname = \"Isle \u00e9\"\n", "game.toml:2: game.name", "printable ASCII"},
    {"levelTwice", "game.toml", "[levels]\n[[levels.level]]\nlevel = 2\n[[levels.level]]\nlevel = 2\n",
     "game.toml:5: levels.level[2].level", "two entries"},
    {"levelMissing", "game.toml", "[levels]\n[[levels.level]]\nhp = 2\n", "game.toml:2: levels.level[1].level", "missing"},
    {"unknownItemAtStart", "game.toml", "[start]\nitems = { potion = 2 }\n", "game.toml:2: start.items.potion: ", "no item \"potion\""},
    {"unknownSpellInLevels", "game.toml", "[[levels.level]]\nlevel = 1\nspells = [\"fire\"]\n",
     "game.toml:3: levels.level[1].spells[1]: ", "no spell \"fire\""},
    // Bounds the parser's recursion: a hostile file cannot overflow the stack.
    {"nestedTooDeep", "game.toml", "x-a = \"[[[[\"\n\nx-b = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n",
     "game.toml:3: ", "nested more than 32 deep"},
    {"keyOfManyParts", "game.toml", "x.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a = 1\n", "game.toml:1: ", "more than 16 parts"},
    // The parser's own check of a string's bytes reads out of bounds.
    {"notUtf8", "game.toml", "[game]\nauthor = \"Ann\"\nname = 'Isle \xff'\n", "game.toml:3: ", "not UTF-8"},
    {"surrogateNotUtf8", "game.toml", "# \xed\xa0\x80\n", "game.toml:1: ", "not UTF-8"},
    {"foeHpZero", "battles.toml", "[foe.slime]\nname = \"Slime\"\nhp = 0\n", "battles.toml:3: foe.slime.hp", "must be 1 to 9999, not 0"},
    {"foeWithoutName", "battles.toml", "\n[foe.slime]\nhp = 3\n", "battles.toml:2: foe.slime.name", "missing"},
    {"foeTypo", "battles.toml", "[foe.slime]\nname = \"Slime\"\nhp = 3\ndefense = 1\n", "battles.toml:4: foe.slime.defense", "unknown key"},
    {"unknownFoeInTerrain", "battles.toml", "[[terrain]]\nbackdrop = \"grass1\"\nfoes = [ { foe = \"slime\" } ]\n",
     "battles.toml:3: terrain[1].foes[1].foe", "no foe \"slime\""},
    {"terrainWithoutFoes", "battles.toml", "[[terrain]]\nbackdrop = \"grass1\"\nfoes = []\n", "battles.toml:3: terrain[1].foes", "no foe"},
    {"terrainTwice", "battles.toml", "[foe.a]\nname = \"A\"\nhp = 1\n[[terrain]]\nbackdrop = \"grass1\"\nfoes = [{foe = \"a\"}]\n"
     "[[terrain]]\nbackdrop = \"Grass1\"\nfoes = [{foe = \"a\"}]\n", "battles.toml:8: terrain[2].backdrop", "has a terrain already"},
    {"fleeOutOfRange", "battles.toml", "[battle]\nflee = 1.5\n", "battles.toml:2: battle.flee", "must be 0 to 1, not 1.5"},
    {"commandsWithoutAttack", "battles.toml", "[battle]\ncommands = [\"flee\"]\n", "battles.toml:2: battle.commands", "must hold \"attack\""},
    {"unknownSpellEffect", "battles.toml", "[spell.fire]\nname = \"Fire\"\neffect = \"burn\"\n", "battles.toml:3: spell.fire.effect", "\"burn\" is none of damage, heal"},
    {"unknownItemOnItsOwnLine", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\n[[village.v1.person]]\nname = \"M\"\n"
     "[[village.v1.person.words]]\nlines = [\"a\"]\nhas = [\n  \"gem\",\n]\n",
     "villages.toml:10: village.v1.person[1].words[1].has[1]: ", "no item \"gem\""},
    {"unknownDropItem", "battles.toml", "[foe.a]\nname = \"A\"\nhp = 1\ndrops = [ { item = \"gem\", chance = 0.5 } ]\n",
     "battles.toml:4: foe.a.drops[1].item", "no item \"gem\""},
    {"unknownItemKind", "items.toml", "[item.potion]\nname = \"Potion\"\nkind = \"food\"\n", "items.toml:3: item.potion.kind", "none of use, weapon, armour, key"},
    {"keyItemSold", "items.toml", "[item.amulet]\nname = \"Amulet\"\nkind = \"key\"\nsell = 3\n", "items.toml:4: item.amulet.sell", "cannot be sold"},
    {"attackOfAPotion", "items.toml", "[item.potion]\nname = \"Potion\"\nattack = 3\n", "items.toml:3: item.potion.attack", "only a weapon"},
    {"itemIdNotAnId", "items.toml", "[item.Potion]\nname = \"Potion\"\n", "items.toml:1: item.Potion", "not an id"},
    {"villageExitOutside", "villages.toml", "[village.village1]\nname = \"N\"\npicture = 'towns\\v.pic'\nexit = [40, 64]\n",
     "villages.toml:4: village.village1.exit", "must be 0 to 63, not 64"},
    {"villageExitNotACell", "villages.toml", "[village.village1]\nname = \"N\"\npicture = 'towns\\v.pic'\nexit = [40]\n",
     "villages.toml:4: village.village1.exit", "must be [x, y]"},
    {"villageWithoutExit", "villages.toml", "[village.village1]\nname = \"N\"\npicture = 'towns\\v.pic'\n",
     "villages.toml:1: village.village1.exit", "missing"},
    {"unknownShopItem", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\nshop = { items = [\"potion\"] }\n",
     "villages.toml:5: village.v1.shop.items[1]: ", "no item \"potion\""},
    {"innRestoresUnknown", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\ninn = { restores = \"gold\" }\n",
     "villages.toml:5: village.v1.inn.restores", "none of hp, mp, all"},
    {"travelToNowhere", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\ntravel = [ { to = \"v9\", text = \"Cart\" } ]\n",
     "villages.toml:5: village.v1.travel[1].to", "no village \"v9\""},
    {"wordsLineTooLong", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\n[[village.v1.person]]\nname = \"M\"\n"
     "[[village.v1.person.words]]\nlines = [\"0123456789012345678901234567890123456\"]\n",
     "villages.toml:8: village.v1.person[1].words[1].lines[1]", "at most 36 characters, not 37"},
    {"wordsOfFourLines", "villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\n[[village.v1.person]]\nname = \"M\"\n"
     "[[village.v1.person.words]]\nlines = [\"a\", \"b\", \"c\", \"d\"]\n",
     "villages.toml:8: village.v1.person[1].words[1].lines", "at most 3 lines, not 4"},
    {"oddRecordQuoted", "villages.toml", "[village.\"v 1\"]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\nshop = 3\n",
     "villages.toml:5: village.\"v 1\".shop", "must be a table, not an integer"},
    {"recordTooLong", "villages.toml", "[village.village123]\nname = \"N\"\n", "villages.toml:1: village.village123", "not a link record's name"},
    {"unknownBossFoe", "villages.toml", "[boss.cave]\nfoe = \"troll\"\nbackdrop = \"cave1\"\nflag = \"won\"\nexit = [1, 2]\n",
     "villages.toml:2: boss.cave.foe", "no foe \"troll\""},
    {"sceneWithoutPicture", "scenes.toml", "[[scene]]\nlines = [\"Long ago\"]\n", "scenes.toml:1: scene[1].picture", "missing"},
    {"sceneSecondsNegative", "scenes.toml", "[[scene]]\npicture = 'p'\nseconds = -1\n", "scenes.toml:3: scene[1].seconds", "must be 0 to 600, not -1"},
};

// Carries no state of its own; it only ties a row of the table to the test, so the rows cannot
// affect one another.
class BrokenDescription : public ::testing::TestWithParam<Broken> {};

// Reads the row's text as the only file of a game and checks the one finding in its printed form,
// which is where file, line and key come together.
TEST_P(BrokenDescription, NamesFileLineAndKey) {
  const Broken& c = GetParam();
  Description d;
  std::vector<Finding> faults;
  // The map goes from file name to text, so nothing is read from disk; "isle" is passed as the
  // name of the game's folder.
  EXPECT_FALSE(readDescriptionTexts({{c.file, c.text}}, "isle", d, faults));
  // Asserted, not expected, because faults[0] is read next. Exactly one finding also shows that a
  // mistake brings no follow-on complaints with it.
  ASSERT_EQ(faults.size(), 1u) << allFindings(faults);
  std::string said = describeFinding(faults[0]);
  // rfind with position 0 can match only at the start, which makes this a "starts with" check: 0
  // when the prefix is there, npos otherwise.
  EXPECT_EQ(said.rfind(c.prefix, 0), 0u) << said;
  EXPECT_NE(said.find(c.words), std::string::npos) << said;
  // A finding stays on one line even when its wording comes from the TOML parser or quotes the
  // file's text.
  EXPECT_EQ(said.find('\n'), std::string::npos) << said;
  // A warning would not make the read fail, so each row must give a real fault.
  EXPECT_FALSE(faults[0].warning);
}

// Uses the row's name as the test's name. Googletest needs these to be unique and made of letters,
// digits or underscores, so a new row cannot be called "foe-typo" or repeat an existing name.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenDescription, ::testing::ValuesIn(brokenCases),
                         [](const auto& p) { return std::string(p.param.name); });

// No table and no file is required: a game without any description still gets a full set of
// values. A change to a default in the reader has to be followed here.
TEST(Description, NoFilesAndEmptyFilesReadAsTheDefaults) {
  // Two inputs must give the same result: no files at all, and two files that are present but
  // empty.
  for (const std::map<std::string, std::string>& files :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"game.toml", ""}, {"battles.toml", ""}}}) {
    Description d;
    std::vector<Finding> faults;
    EXPECT_TRUE(readDescriptionTexts(files, "isle", d, faults));
    EXPECT_TRUE(faults.empty()) << allFindings(faults);
    // With no name written, the folder name handed to the reader becomes the game's name.
    EXPECT_EQ(d.game.name, "isle");
    EXPECT_EQ(d.hero.attack, 2);
    EXPECT_EQ(d.levels.max, 99);
    // The default menu holds "quit", which the reader demands of a written menu too.
    EXPECT_EQ(d.status.menu, (std::vector<std::string>{"resume", "save", "quit"}));
  }
}

// Mixes keys that are written with keys left out, so that both the reading and the defaults beside
// it are checked in the same tables.
TEST(Description, ReadsTheGameFile) {
  const char* game = R"(# An author's notes are free, in any language: café.
[game]
name = "Isle of Dawn"
author = "Ann"
x-note = "kept to myself"

[start]
gold = 35
flags = ["met_maren"]

[hero]
attack = 4

[levels]
up = "stronger-foe"
attack = 1.5
max = 20
[[levels.level]]
level = 2
exp = 15
hp = 3

[status]
show = ["name", "gold"]
menu = ["resume", "items", "quit"]

[x-drafts]
anything = 1
)";
  Description d;
  std::vector<Finding> faults;
  ASSERT_TRUE(readDescriptionTexts({{"game.toml", game}}, "isle", d, faults)) << allFindings(faults);
  EXPECT_EQ(d.game.name, "Isle of Dawn");
  EXPECT_EQ(d.game.author, "Ann");
  // Left out of the text: an absent version reads as empty and is no fault.
  EXPECT_EQ(d.game.version, "");
  EXPECT_EQ(d.start.gold, 35);
  EXPECT_EQ(d.start.flags, std::vector<std::string>{"met_maren"});
  EXPECT_EQ(d.hero.attack, 4);
  // [hero] is written but gives only attack, so defence keeps its default; naming a table does not
  // make all its keys required.
  EXPECT_EQ(d.hero.defence, 0);
  EXPECT_EQ(d.levels.up, Levels::Up::strongerFoe);
  EXPECT_DOUBLE_EQ(d.levels.attack, 1.5);
  EXPECT_EQ(d.levels.max, 20);
  // The entry is indexed on the next lines, so a wrong count must end the test here.
  ASSERT_EQ(d.levels.entries.size(), 1u);
  EXPECT_EQ(d.levels.entries[0].level, 2);
  EXPECT_EQ(d.levels.entries[0].exp, 15);
  EXPECT_EQ(d.levels.entries[0].hp, 3);
  // Each entry keeps the line of its [[levels.level]] header, not that of its first key, which
  // would be 19.
  EXPECT_EQ(d.levels.entries[0].where.line, 18);
  EXPECT_EQ(d.status.show, (std::vector<std::string>{"name", "gold"}));
  EXPECT_EQ(d.status.menu, (std::vector<std::string>{"resume", "items", "quit"}));
}

const char* goodBattles = R"([battle]
strip = 'battles\foes.pic'
commands = ["attack", "magic", "item", "flee"]
flee = 0.5
defeat = ["The dawn will wait", "for another hero."]

[foe.slime]
name = "Slime"
frame = 1
level = 2
hp = 9
attack = 2
exp = 5
gold = 3
drops = [ { item = "potion", chance = 0.25 } ]

[foe.troll_king]
name = "Troll King"
strip = 'battles\boss.pic'
hp = 60

[[terrain]]
backdrop = "grass1"
foes = [ { foe = "slime", weight = 3 }, { foe = "troll_king" } ]

[[terrain]]
backdrop = "cave1"
picture = 'battles\dark.pic'
foes = [ { foe = "troll_king" } ]

[spell.heal]
name = "Heal"
mp = 2
effect = "heal"
power = 10
per_level = 2
spread = 4

[spell.fire]
name = "Fire"
mp = 3
power = 6
)";

// Three ways to a selling price: potion gives only a price, sword gives both, and amulet is a key
// item with a price but no sell.
const char* goodItems = R"([item.potion]
name = "Potion"
price = 10
hp = 20
battle = false

[item.sword]
name = "Bronze Sword"
kind = "weapon"
price = 50
sell = 40
attack = 3

[item.amulet]
name = "Amulet"
kind = "key"
price = 7
)";

// Refers to items and foes of the other texts, and from village1 to village2 further down. Both
// flags asked for are also set, troll_beaten by the boss and met_maren by the second words, so the
// whole text reads without a warning.
const char* goodVillages = R"([village.village1]
name = "Northwatch"
picture = 'towns\village1.pic'
exit = [40, 20]
inn = { price = 5, restores = "hp" }
shop = { items = ["potion", "sword"], buys = true }
travel = [ { to = "village2", text = "Cart to Brookmere", price = 2 } ]

[[village.village1.person]]
name = "Old Maren"
[[village.village1.person.words]]
if = ["troll_beaten"]
lines = ["You did it!"]
give = { potion = 1 }
[[village.village1.person.words]]
unless = ["met_maren"]
has = ["amulet"]
lines = ["Trolls in the east.", "Go rested."]
set = ["met_maren"]
take = { amulet = 1 }

[village.village2]
name = "Brookmere"
picture = 'towns\village2.pic'
exit = [10, 11]

[boss.cave]
foe = "troll_king"
backdrop = "cave1"
flag = "troll_beaten"
exit = [41, 12]
before = ["A roar!"]
)";

// The first scene gives its seconds and the second gives neither seconds nor lines, so a written
// and a default duration are both checked.
const char* goodScenes = R"([[scene]]
picture = 'scenes\scene1.pic'
lines = ["Long ago ..."]
seconds = 2.5

[[scene]]
picture = 'scenes\scene2.pic'
)";

// Reads four files that refer to one another. The map puts battles.toml before items.toml, yet
// slime's drop of a potion must be found, so references may not depend on the order of the files.
TEST(Description, ReadsAWholeDescription) {
  Description d;
  std::vector<Finding> faults;
  ASSERT_TRUE(readDescriptionTexts({{"battles.toml", goodBattles},
                                    {"items.toml", goodItems},
                                    {"villages.toml", goodVillages},
                                    {"scenes.toml", goodScenes}},
                                   "isle", d, faults))
      << allFindings(faults);
  // A successful read can still leave warnings, so the empty list is checked apart from the
  // result.
  EXPECT_TRUE(faults.empty()) << allFindings(faults);

  const Battles& b = d.battles;
  EXPECT_EQ(b.commands, (std::vector<std::string>{"attack", "magic", "item", "flee"}));
  EXPECT_DOUBLE_EQ(b.flee, 0.5);
  EXPECT_EQ(b.defeat.size(), 2u);
  ASSERT_EQ(b.foes.size(), 2u);  // in the order written
  EXPECT_EQ(b.foes[0].id, "slime");
  EXPECT_EQ(b.foes[1].id, "troll_king");
  // The lookups go by id and give a pointer, null when there is no such entry; hence the assertion
  // before it is followed.
  const Foe* slime = d.foe("slime");
  ASSERT_NE(slime, nullptr);
  EXPECT_EQ(slime->name, "Slime");
  // The strip in [battle] is not copied into a foe without one: the foe's own stays empty, which
  // tells it apart from troll_king with a strip of its own.
  EXPECT_EQ(slime->strip, "");
  EXPECT_EQ(slime->frame, 1);
  EXPECT_EQ(slime->level, 2);
  EXPECT_EQ(slime->hp, 9);
  EXPECT_EQ(slime->exp, 5);
  EXPECT_EQ(slime->gold, 3);
  ASSERT_EQ(slime->drops.size(), 1u);
  EXPECT_EQ(slime->drops[0].item, "potion");
  EXPECT_DOUBLE_EQ(slime->drops[0].chance, 0.25);
  // The line of the [foe.slime] header, kept with the foe after reading.
  EXPECT_EQ(slime->where.line, 7);
  EXPECT_EQ(d.foe("troll_king")->strip, "battles\\boss.pic");
  // No level is written for troll_king, so it gets 1, not 0.
  EXPECT_EQ(d.foe("troll_king")->level, 1);
  ASSERT_EQ(b.terrains.size(), 2u);
  // No picture was written: the path is built from the backdrop, so "grass1" gives
  // battles\grass1.pic.
  EXPECT_EQ(b.terrains[0].picture, "battles\\grass1.pic");
  ASSERT_EQ(b.terrains[0].foes.size(), 2u);
  EXPECT_EQ(b.terrains[0].foes[0].weight, 3);
  // A foe without a weight counts as 1, so here slime's 3 stands against troll_king's 1.
  EXPECT_EQ(b.terrains[0].foes[1].weight, 1);
  // The backdrop is matched without regard to case, as in the terrainTwice row, where "Grass1"
  // clashes with "grass1". The written picture wins over the path that would be built from the
  // name.
  EXPECT_EQ(d.terrain("CAVE1")->picture, "battles\\dark.pic");
  EXPECT_EQ(d.terrain("desert1"), nullptr);
  ASSERT_EQ(b.spells.size(), 2u);
  EXPECT_EQ(b.spells[0].id, "heal");
  EXPECT_EQ(d.spell("heal")->effect, Spell::Effect::heal);
  // Neither spell writes "field": the default follows the effect, true for the healing spell and
  // false for the damaging one below.
  EXPECT_TRUE(d.spell("heal")->field);
  EXPECT_EQ(d.spell("heal")->perLevel, 2);
  EXPECT_EQ(d.spell("heal")->spread, 4);
  // Fire has no effect written; damage is the default.
  EXPECT_EQ(d.spell("fire")->effect, Spell::Effect::damage);
  EXPECT_FALSE(d.spell("fire")->field);
  EXPECT_TRUE(d.spell("fire")->battle);

  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.item("potion")->sell, 5);  // half the price
  EXPECT_EQ(d.item("potion")->hp, 20);
  EXPECT_FALSE(d.item("potion")->battle);
  EXPECT_EQ(d.item("sword")->kind, Item::Kind::weapon);
  // The written sell stands; half the price would have been 25.
  EXPECT_EQ(d.item("sword")->sell, 40);
  EXPECT_EQ(d.item("sword")->attack, 3);
  EXPECT_EQ(d.item("amulet")->kind, Item::Kind::key);
  // A key item cannot be sold, so its price of 7 gives no selling price, where the halving used
  // for the potion would give one.
  EXPECT_EQ(d.item("amulet")->sell, 0);

  ASSERT_EQ(d.villages.size(), 2u);
  const Village* v = d.village("village1");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "Northwatch");
  EXPECT_EQ(v->picture, "towns\\village1.pic");
  EXPECT_EQ(v->exit.x, 40);
  EXPECT_EQ(v->exit.y, 20);
  // Inn and shop are optional values, and reading through an empty one is undefined, so each is
  // asserted before its fields are used.
  ASSERT_TRUE(v->inn.has_value());
  EXPECT_EQ(v->inn->price, 5);
  EXPECT_EQ(v->inn->restores, Inn::Restores::hp);
  ASSERT_TRUE(v->shop.has_value());
  EXPECT_EQ(v->shop->items, (std::vector<std::string>{"potion", "sword"}));
  EXPECT_TRUE(v->shop->buys);
  ASSERT_EQ(v->travel.size(), 1u);
  EXPECT_EQ(v->travel[0].to, "village2");
  EXPECT_EQ(v->travel[0].price, 2);
  ASSERT_EQ(v->people.size(), 1u);
  ASSERT_EQ(v->people[0].words.size(), 2u);
  // The words keep the order in which they were written, so the index tells them apart. The keys
  // "if" and "unless" are read into ifSet and unlessSet.
  const Words& first = v->people[0].words[0];
  EXPECT_EQ(first.ifSet, std::vector<std::string>{"troll_beaten"});
  EXPECT_EQ(first.give, (std::map<std::string, int>{{"potion", 1}}));
  const Words& second = v->people[0].words[1];
  EXPECT_EQ(second.unlessSet, std::vector<std::string>{"met_maren"});
  EXPECT_EQ(second.has, std::vector<std::string>{"amulet"});
  EXPECT_EQ(second.lines.size(), 2u);
  EXPECT_EQ(second.set, std::vector<std::string>{"met_maren"});
  EXPECT_EQ(second.take, (std::map<std::string, int>{{"amulet", 1}}));
  // A village that writes no inn has an empty optional, not an inn with a price of 0.
  EXPECT_FALSE(d.village("village2")->inn.has_value());

  const Boss* boss = d.boss("cave");
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->foe, "troll_king");
  EXPECT_EQ(boss->flag, "troll_beaten");
  EXPECT_EQ(boss->exit.x, 41);
  EXPECT_EQ(boss->before, std::vector<std::string>{"A roar!"});
  // Bosses and villages are looked up apart: "cave" names a boss, so asking for a village of that
  // name gives null.
  EXPECT_EQ(d.village("cave"), nullptr);

  ASSERT_EQ(d.scenes.size(), 2u);
  // Seconds are turned into frames at 70 to the second: 2.5 * 70 = 175.
  EXPECT_EQ(d.scenes[0].frames, 175);
  // Without seconds a scene gets 420 frames, which is 6 seconds at the same rate.
  EXPECT_EQ(d.scenes[1].frames, 420);
  EXPECT_EQ(d.scenes[1].lines.size(), 0u);
}

// One flag is set in game.toml and the other nowhere, so only the second may be reported. This
// also shows that flags are matched across files.
TEST(Description, AFlagAskedForAndNeverSetIsAWarning) {
  const char* villages = R"([village.v1]
name = "N"
picture = 'p'
exit = [1, 1]
[[village.v1.person]]
name = "M"
[[village.v1.person.words]]
if = ["set_at_start", "never_set"]
lines = ["Hello"]
)";
  Description d;
  std::vector<Finding> faults;
  // A warning leaves the result true, so a caller who wants to show warnings has to look at the
  // list after a success too.
  EXPECT_TRUE(readDescriptionTexts({{"game.toml", "[start]\nflags = [\"set_at_start\"]\n"}, {"villages.toml", villages}},
                                   "isle", d, faults));
  ASSERT_EQ(faults.size(), 1u) << allFindings(faults);
  EXPECT_TRUE(faults[0].warning);
  EXPECT_EQ(describeFinding(faults[0]).rfind("villages.toml:8: village.v1.person[1].words[1].if[2]: warning: ", 0), 0u)
      << allFindings(faults);
}

TEST(Description, AFileInFaultStopsAtItsFirstAndOthersAreStillRead) {
  // The broken items file defines nothing, so the shop's item is not
  // judged; the scenes are read in full.
  Description d;
  std::vector<Finding> faults;
  EXPECT_FALSE(readDescriptionTexts({{"items.toml", "[item.potion]\nname = 3\nprice = -1\n"},
                                     {"villages.toml", "[village.v1]\nname = \"N\"\npicture = 'p'\nexit = [1, 1]\n"
                                                       "shop = { items = [\"potion\"] }\n"},
                                     {"scenes.toml", "[[scene]]\npicture = 'a'\n[[scene]]\npicture = 'b'\n"}},
                                    "isle", d, faults));
  // One finding means two things are left unsaid: the bad price, and a "no item" fault for the
  // shop that sells the potion.
  ASSERT_EQ(faults.size(), 1u) << allFindings(faults);
  EXPECT_EQ(describeFinding(faults[0]).rfind("items.toml:2: item.potion.name", 0), 0u) << allFindings(faults);
  // What the good files hold is in the description even though the read failed, so a false result
  // does not mean that d is empty.
  EXPECT_EQ(d.scenes.size(), 2u);
  EXPECT_EQ(d.villages.size(), 1u);
}

// Goes through a real folder, unlike the tests above, to cover finding the files and refusing
// those that should not be read. If the FIFO were opened in the plain blocking way, the test would
// hang with no writer at the other end, not fail.
TEST(Description, ReadsTheFolderWithNamesOfAnyCaseAndBoundsItsFiles) {
  TempDir dir;
  writeFile(dir.path(), "Game.TOML", std::string("[game]\nname = \"Isle\"\n"));
  Description d;
  std::vector<Finding> faults;
  EXPECT_TRUE(readDescription(dir.path(), d, faults)) << allFindings(faults);
  EXPECT_EQ(d.game.name, "Isle");
  // The short reader of a game's info must find the file under the same mixed-case name as the
  // full one does.
  EXPECT_EQ(readGameInfo(dir.path()).name, "Isle");

  // Larger than the bound: a fault, not read.
  writeFile(dir.path(), "battles.toml", std::string("# ") + std::string(largestDescriptionFile, 'x') + "\n");
  // A FIFO is refused, never waited on.
  ASSERT_EQ(::mkfifo((dir / "items.toml").c_str(), 0600), 0);
  // Drops anything from the first read, so the count below is of the second alone. The oversized
  // file is a single TOML comment a few bytes over the bound, so its size is the only thing wrong
  // with it.
  faults.clear();
  EXPECT_FALSE(readDescription(dir.path(), d, faults));
  // Both files are reported from one read, battles.toml first: refusing one does not end the
  // reading of the folder.
  ASSERT_EQ(faults.size(), 2u) << allFindings(faults);
  // No line number follows the name, as the fault is with the file as a whole and not with a place
  // in its text.
  EXPECT_EQ(describeFinding(faults[0]).rfind("battles.toml: ", 0), 0u) << allFindings(faults);
  EXPECT_NE(faults[0].what.find("larger than"), std::string::npos) << allFindings(faults);
  EXPECT_EQ(describeFinding(faults[1]).rfind("items.toml: ", 0), 0u) << allFindings(faults);
  EXPECT_NE(faults[1].what.find("not a regular file"), std::string::npos) << allFindings(faults);
}

// readGameInfo takes no list of findings, so it must always come back with a usable name, whatever
// state the file is in.
TEST(Description, GameInfoIsTheFolderNameWithoutAFileOrAName) {
  TempDir top;
  std::string game = top / "my-game";
  ::mkdir(game.c_str(), 0755);
  EXPECT_EQ(readGameInfo(game).name, "my-game");
  // A slash at the end must not leave an empty last part as the name.
  EXPECT_EQ(readGameInfo(game + "/").name, "my-game");
  // The syntax error comes after a good author line; the name still has to fall back to the
  // folder's.
  writeFile(game, "game.toml", std::string("[game]\nauthor = \"Ann\"\nname = = broken\n"));
  GameInfo info = readGameInfo(game);
  EXPECT_EQ(info.name, "my-game");
  // Written over the broken file: now it parses but has no name. The fallback touches the name
  // only, while author and version come from the file.
  writeFile(game, "game.toml", std::string("[game]\nauthor = \"Ann\"\nversion = \"2\"\n"));
  info = readGameInfo(game);
  EXPECT_EQ(info.name, "my-game");
  EXPECT_EQ(info.author, "Ann");
  EXPECT_EQ(info.version, "2");
}

}  // namespace
