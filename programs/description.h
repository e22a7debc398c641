// A game's description: what the standard programs show and do, read from
// the TOML files at the top of the game folder (game.toml, battles.toml,
// items.toml, villages.toml, scenes.toml). Every fault names the file, the
// line and the key.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Where a value stands, for messages: "battles.toml:12: foe.slime.hp".
struct Where {
  std::string file;  // as named in the game folder, "battles.toml"
  int line = 0;      // 1-based; 0 when not known
  std::string key;   // dotted, "foe.slime.hp"
};
std::string describeWhere(const Where& w);  // "battles.toml:12: foe.slime.hp"
// Without a line or a key, that part is left out: "game.toml: what".

struct Finding {
  Where where;
  std::string what;      // "must be 1 to 9999, not 0"
  bool warning = false;  // true: the game still plays
};
std::string describeFinding(const Finding& f);  // "battles.toml:12: foe.slime.hp: must be ..."

// The files of a description, in the order they are read.
inline constexpr const char* descriptionFiles[] = {"game.toml", "battles.toml", "items.toml", "villages.toml",
                                                   "scenes.toml"};
// A larger description file is a fault, not read.
constexpr std::size_t largestDescriptionFile = std::size_t{1} << 20;

struct GameInfo {
  std::string name, author, version;  // name: the folder's name when not given
};

struct StartState {
  int gold = 0, exp = 0;
  std::map<std::string, int> items;  // id -> count
  std::string weapon, armour;        // item ids or ""
  std::vector<std::string> flags;
};

struct LevelEntry {
  int level = 0;
  std::optional<int> exp;  // total needed
  int hp = 0, mp = 0, attack = 0, defence = 0;  // extras at this level
  std::vector<std::string> spells;               // taught at this level
  Where where;
};

struct Levels {
  enum class Up { experience, strongerFoe } up = Up::experience;
  int hp = 5, mp = 2;
  double attack = 1.0, defence = 0.5;
  int exp = 10, max = 99;
  std::vector<LevelEntry> entries;  // as written
};

struct StatusScreen {
  std::string picture = "graphics\\status.pic";
  std::vector<std::string> show = {"name", "level", "hp", "mp", "map"};
  std::vector<std::string> menu = {"resume", "save", "quit"};
  Where pictureWhere{"game.toml", 0, "status.picture"};
};

struct Drop {
  std::string item;
  double chance = 0;
  Where where;
};

struct Foe {
  std::string id, name;
  std::string strip;  // empty: the battle's strip
  int frame = 0, level = 1, hp = 1, attack = 0, defence = 0, exp = 0, gold = 0;
  std::vector<Drop> drops;
  Where where;
  Where stripWhere;  // of strip when given
  Where frameWhere;
};

struct TerrainFoe {
  std::string foe;
  int weight = 1;
  Where where;
};

struct Terrain {
  std::string backdrop;  // NAME of fight\NAME
  std::string picture;   // "battles\NAME.pic" unless given
  std::vector<TerrainFoe> foes;
  Where where;
  Where pictureWhere;  // of picture, or of backdrop when it is not given
};

struct Spell {
  std::string id, name;
  int mp = 0;
  enum class Effect { damage, heal } effect = Effect::damage;
  int power = 0, perLevel = 0, spread = 0;
  bool battle = true, field = false;
  Where where;
};

struct Battles {
  std::string strip = "battles\\foes.pic";
  std::vector<std::string> commands = {"attack", "magic", "flee"};
  double flee = 0.7;
  std::vector<std::string> defeat;
  std::vector<Foe> foes;  // in the order written
  std::vector<Terrain> terrains;
  std::vector<Spell> spells;
  Where stripWhere{"battles.toml", 0, "battle.strip"};
};

struct Item {
  std::string id, name;
  enum class Kind { use, weapon, armour, key } kind = Kind::use;
  int price = 0, sell = 0, hp = 0, mp = 0, attack = 0, defence = 0;
  bool battle = true;
  Where where;
};

struct Inn {
  int price = 0;
  enum class Restores { hp, mp, all } restores = Restores::all;
};

struct Shop {
  std::vector<std::string> items;
  bool buys = false;
};

struct Travel {
  std::string to, text;
  int price = 0;
  Where where;
};

struct Words {
  std::vector<std::string> ifSet, unlessSet, has, lines, set;
  std::map<std::string, int> give, take;
  Where where;
};

struct Person {
  std::string name;
  std::vector<Words> words;
  Where where;
};

struct Cell {
  int x = 0, y = 0;
};

struct Village {
  std::string record;  // the key: columns 1-8 of the link record, blanks trimmed
  std::string name, picture;
  Cell exit;
  std::optional<Inn> inn;
  std::optional<Shop> shop;
  std::vector<Travel> travel;
  std::vector<Person> people;
  Where where;
  Where pictureWhere, exitWhere;
};

struct Boss {
  std::string record, foe, backdrop, flag;
  Cell exit;
  std::vector<std::string> before, after;
  Where where;
  Where backdropWhere, exitWhere;
};

struct Scene {
  std::string picture;
  std::vector<std::string> lines;
  int frames = 420;
  Where where;
  Where pictureWhere;
};

struct Description {
  GameInfo game;
  StartState start;
  struct {
    int attack = 2, defence = 0;
  } hero;
  Levels levels;
  StatusScreen status;
  Battles battles;
  std::vector<Item> items;
  std::vector<Village> villages;
  std::vector<Boss> bosses;
  std::vector<Scene> scenes;

  const Foe* foe(const std::string& id) const;
  const Item* item(const std::string& id) const;
  const Spell* spell(const std::string& id) const;
  const Village* village(const std::string& record) const;
  const Boss* boss(const std::string& record) const;
  const Terrain* terrain(const std::string& backdrop) const;
};

// The description of the game folder: its TOML files read and their
// references checked (an id that is used and not defined is a fault). The
// first fault in a file ends the reading of that file; faults holds every
// one found (errors and warnings); false when one is an error. The game's
// name is the folder's name when game.toml gives none. The folder of the
// running game (gameDirectory(), or "" for it) is read through the game's
// own file lookup, as the programs read its files; any other plainly, each
// name as written or else one differing only in ASCII case.
bool readDescription(const std::string& gameFolder, Description& out, std::vector<Finding>& faults);
// The same from texts, for the tests and the fuzzer: file name -> contents
// (a file not named is missing).
bool readDescriptionTexts(const std::map<std::string, std::string>& files, const std::string& folderName,
                          Description& out, std::vector<Finding>& faults);
// While into is set, every key the reader asks a table for (found or not)
// goes into it, dotted as in messages ("terrain[1].foes[2].weight"): the
// keys it accepts, for the guide's test that its reference names them all.
void recordKeysAsked(std::set<std::string>* into);
// Only [game] of game.toml, for the hosts (window title, --list-games): the
// folder's name when there is no file or no name; never fails.
GameInfo readGameInfo(const std::string& gameFolder);

// Whether the folder holds any of the description's files (looked up as
// readDescription looks them up).
bool hasDescriptionFiles(const std::string& gameFolder);

// Whether a text may be shown by the game's font: printable ASCII.
bool showableText(const std::string& s);
