// Player record files: the save slots, the new-game record and the current
// player record "saves\p1.nfo", 20 lines with values at fixed columns.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// What the slot screen shows of a used slot, the texts as they stand.
struct SlotRecord {
  bool empty = false;        // line 1 is exactly "Empty"
  std::string name;          // line 1, columns 5-14
  std::string level;         // line 2, columns 11-12
  std::string hp, hpMax;     // line 3 columns 8-11, line 4 columns 11-14
  std::string mp, mpMax;     // line 5 columns 8-10, line 6 columns 11-13
  int16_t panel = 0, face = 0, shadow = 0;  // lines 15, 16, 17: the slotColours
};

// Reads a slot file; an empty slot stops after line 1.
SlotRecord readSlotRecord(int slot);

// Reads the 20 lines of "saves\p1.nfo" into introSeen, playerX and playerY.
void readCurrentRecord();
// Rewrites "saves\p1.nfo" with line 18 replaced by "  gamedist = 1".
void markIntroSeen();
