/*
 * Turns the state lines of a player record into a PlayerState and back, and works out what a level
 * means under the description's rules. Reading begins with the description's start values and lets
 * each recognised line replace its part; writing goes through the same key list, so both agree on
 * which lines are state. The level functions keep nothing between calls: they combine the base
 * values with the level entries and the equipment worn.
 */
#include "programs/playerstate.h"

#include <algorithm>
#include <cmath>
#include <optional>

bool PlayerState::hasFlag(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

void PlayerState::setFlag(const std::string& flag) {
  if (!hasFlag(flag)) flags.push_back(flag);
}

namespace {

// Decides which lines count as state, and the order in which missing ones are added. A new key
// also needs its own case in valueOf and readPlayerState, whose last branches treat it as flags.
const char* const stateKeys[] = {"gold", "exp", "items", "weapon", "armour", "flags"};

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The key of a state line ("  gold = 35" is gold), or "".
std::string stateKey(const std::string& line, std::string& value) {
  // Splits at the first equals sign. The value is set only for a known key, so other lines that
  // hold a sign pass as ordinary text.
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return "";
  std::string key = trimmed(line.substr(0, eq));
  for (const char* k : stateKeys)
    if (key == k) {
      value = trimmed(line.substr(eq + 1));
      return key;
    }
  return "";
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Digits only, kept to 0..most; nothing when it is not a number.
std::optional<int> count(const std::string& s, int most) {
  // Nine digits at most keep stoi within an int. A sign or a blank makes the text unreadable,
  // while a number that is merely too big is lowered: 1000000 with a limit of 999999 gives 999999.
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::min(std::stoi(s), most);
}

// Blanks are ruled out because the flags line is split at them.
bool isFlagId(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Writes the form that readPlayerState takes apart, such as "potion:3 key:1" for items. An empty
// list gives an empty value, which reads back as empty.
std::string valueOf(const std::string& key, const PlayerState& s) {
  if (key == "gold") return std::to_string(s.gold);
  if (key == "exp") return std::to_string(s.exp);
  if (key == "weapon") return s.weapon;
  if (key == "armour") return s.armour;
  std::string v;
  if (key == "items") {
    for (const auto& [id, n] : s.items) v.append(v.empty() ? "" : " ").append(id).append(":").append(std::to_string(n));
  } else {
    for (const auto& f : s.flags) v.append(v.empty() ? "" : " ").append(f);
  }
  return v;
}

const LevelEntry* entryAt(const Description& d, int level) {
  for (const auto& e : d.levels.entries)
    if (e.level == level) return &e;
  return nullptr;
}

// The field is passed as a member pointer, so attack and defence share the sum. With extras of 2
// at level 3 and 4 at level 5, level 4 has 2 and level 5 has 6.
int extras(const Description& d, int level, int LevelEntry::*field) {
  int sum = 0;
  for (const auto& e : d.levels.entries)
    if (e.level <= level) sum += e.*field;
  return sum;
}

}  // namespace

PlayerState startState(const Description& d) {
  PlayerState s;
  s.gold = d.start.gold;
  s.exp = d.start.exp;
  // As a record's lines are read: what the description does not know goes.
  for (const auto& [id, n] : d.start.items)
    if (d.item(id)) s.items[id] = n;
  // An item of the wrong kind is not worn; the slot then stays empty.
  const Item* w = d.item(d.start.weapon);
  const Item* a = d.item(d.start.armour);
  if (w && w->kind == Item::Kind::weapon) s.weapon = d.start.weapon;
  if (a && a->kind == Item::Kind::armour) s.armour = d.start.armour;
  s.flags = d.start.flags;
  return s;
}

PlayerState readPlayerState(const std::vector<std::string>& lines, const Description& d) {
  PlayerState s = startState(d);
  std::vector<std::string> seen;
  for (std::size_t i = gameRecordLines; i < lines.size(); ++i) {
    std::string value, key = stateKey(lines[i], value);
    // The first line of a key counts, even when its value proves unreadable; a second one is not
    // tried instead.
    if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    if (key == "gold" || key == "exp") {
      if (auto n = count(value, key == "gold" ? 999999 : 9999999)) (key == "gold" ? s.gold : s.exp) = *n;
    } else if (key == "items") {
      // An items line replaces the start's items altogether, so an empty one means that the hero
      // holds nothing.
      s.items.clear();
      for (const std::string& w : words(value)) {
        std::size_t colon = w.find(':');
        if (colon == std::string::npos) continue;
        std::string id = w.substr(0, colon);
        auto n = count(w.substr(colon + 1), 99);
        // "potion:150" is kept as 99, "potion:0" is dropped, and of two entries with one id the
        // first stays.
        if (n && *n > 0 && d.item(id) && !s.items.count(id)) s.items[id] = *n;
      }
    } else if (key == "weapon" || key == "armour") {
      Item::Kind kind = key == "weapon" ? Item::Kind::weapon : Item::Kind::armour;
      // Unlike gold, an unknown or unfitting id here leaves the slot empty instead of falling back
      // to the start's.
      const Item* it = d.item(value);
      (key == "weapon" ? s.weapon : s.armour) = it && it->kind == kind ? value : "";
    } else {
      s.flags.clear();
      for (const std::string& f : words(value))
        if (isFlagId(f)) s.setFlag(f);
    }
  }
  return s;
}

void writePlayerState(std::vector<std::string>& lines, const PlayerState& s) {
  if (lines.size() < gameRecordLines) lines.resize(gameRecordLines);
  std::vector<std::string> written;
  std::vector<std::string> out(lines.begin(), lines.begin() + gameRecordLines);
  for (std::size_t i = gameRecordLines; i < lines.size(); ++i) {
    std::string value, key = stateKey(lines[i], value);
    // Lines without a state key are copied as they stand. For a repeated key the first line is the
    // one kept, as in readPlayerState.
    if (key.empty()) {
      out.push_back(lines[i]);
    } else if (std::find(written.begin(), written.end(), key) == written.end()) {
      written.push_back(key);
      out.push_back("  " + key + " = " + valueOf(key, s));
    }
  }
  for (const char* k : stateKeys)
    if (std::find(written.begin(), written.end(), k) == written.end())
      out.push_back("  " + std::string(k) + " = " + valueOf(k, s));
  lines = std::move(out);
}

// An entry's own figure wins, even over the formula's. Without one, 100 per level makes 200 for
// level 3 and 0 for level 1.
int expForLevel(const Description& d, int level) {
  if (const LevelEntry* e = entryAt(d, level); e && e->exp) return *e->exp;
  return d.levels.exp * std::max(0, level - 1);
}

int levelForExp(const Description& d, int exp) {
  int level = 1;
  // Goes through all levels instead of stopping at the first one out of reach, as entries may set
  // figures that do not rise evenly.
  for (int l = 2; l <= d.levels.max; ++l)
    if (exp >= expForLevel(d, l)) level = l;
  return level;
}

// The gain of this one step, not a total: the common gain plus the entry's extra, if the level has
// an entry.
int hpGainAt(const Description& d, int level) {
  const LevelEntry* e = entryAt(d, level);
  return d.levels.hp + (e ? e->hp : 0);
}

int mpGainAt(const Description& d, int level) {
  const LevelEntry* e = entryAt(d, level);
  return d.levels.mp + (e ? e->mp : 0);
}

int attackAt(const Description& d, int level, const PlayerState& s) {
  const Item* w = d.item(s.weapon);
  // The floor is taken after multiplying, so fractions add up over levels: base 4, rate 1.5 at
  // level 3, extras 2 and a weapon of 5 make 4 + 4 + 2 + 5 = 15.
  return d.hero.attack + static_cast<int>(std::floor(d.levels.attack * level)) + extras(d, level, &LevelEntry::attack) +
         (w ? w->attack : 0);
}

int defenceAt(const Description& d, int level, const PlayerState& s) {
  const Item* a = d.item(s.armour);
  return d.hero.defence + static_cast<int>(std::floor(d.levels.defence * level)) +
         extras(d, level, &LevelEntry::defence) + (a ? a->defence : 0);
}

std::vector<std::string> spellsKnownAt(const Description& d, int level) {
  std::vector<const LevelEntry*> entries;
  for (const auto& e : d.levels.entries)
    if (e.level <= level) entries.push_back(&e);
  // Entries may stand in any order in the description; the stable sort keeps those of the same
  // level in the order given there.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LevelEntry* a, const LevelEntry* b) { return a->level < b->level; });
  std::vector<std::string> out;
  for (const LevelEntry* e : entries)
    for (const auto& sp : e->spells)
      if (std::find(out.begin(), out.end(), sp) == out.end()) out.push_back(sp);
  return out;
}
