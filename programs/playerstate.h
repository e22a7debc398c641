// The player's state beyond the game's own record lines: gold, experience,
// items, equipment and flags, kept as lines "  KEY = VALUE" after the first
// 20 of a record, so that every copy the game makes of the record carries
// them. And the rules of levels, one place for every program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "programs/description.h"

// The game's own lines of a record; the state follows them.
constexpr std::size_t gameRecordLines = 20;

struct PlayerState {
  int gold = 0, exp = 0;
  std::map<std::string, int> items;  // id -> count 1..99
  std::string weapon, armour;        // item ids or ""
  std::vector<std::string> flags;    // as set, first first

  bool hasFlag(const std::string& flag) const;
  void setFlag(const std::string& flag);  // once
};

// What a record without state lines holds: the description's [start].
PlayerState startState(const Description& d);
// The state of a record's lines (all of them). A value whose line is
// missing or unreadable is the start's; ids the description does not know
// are dropped, counts kept to 1..99, gold and experience to their ranges.
PlayerState readPlayerState(const std::vector<std::string>& lines, const Description& d);
// The state into the lines: the first 20 stay as they are (blank lines are
// added to make 20), a state line is rewritten where it stands (a second
// one of the same key goes), one missing is added at the end; lines that
// are not state lines stay where they are.
void writePlayerState(std::vector<std::string>& lines, const PlayerState& s);

// ---- levels

// The total experience level L needs: its entry's, else exp * (L - 1).
int expForLevel(const Description& d, int level);
// The highest level 1..max that exp reaches.
int levelForExp(const Description& d, int exp);
// What reaching this level adds to max HP and max MP.
int hpGainAt(const Description& d, int level);
int mpGainAt(const Description& d, int level);
// hero + floor(per-level rate * L) + the extras of the entries up to L +
// the weapon's (armour's) own.
int attackAt(const Description& d, int level, const PlayerState& s);
int defenceAt(const Description& d, int level, const PlayerState& s);
// The spells the hero knows at this level, in the order their levels teach
// them, each once.
std::vector<std::string> spellsKnownAt(const Description& d, int level);
