// Random encounters: the roll on arrival and the battle it may start.
#pragma once

#include <cstdint>
#include <string>

// Both true when the battle's answer ended the map ("Quit").
bool rollEncounter();
bool runBattle();
// The battle program's command line for cell value t with the value above
// it; the empty text when no program is run.
std::string battleCommandLine(int16_t t, int16_t above);
