// The demo's sibling programs, each one operation on the machine that runs
// it: the shared PC when the game started it, a headless machine in tests.
// Each reads and answers through the game directory's files.
#pragma once

#include <string>

// fight BACKDROP: a battle on the backdrop's picture. Writes the hero's
// level, HP and MP back to the player record; answers "Won" or "Quit".
void runFight(const std::string& backdrop);
// villages RECORD: the village that the link record names. Answers the cell
// to stand on after it, or the record of the next village.
void runVillage(const std::string& record);
// stats: the status screen, with saving to a slot. Answers "quit" for Quit.
void runStats();
// cinema N: scene N of the intro.
void runCinema(const std::string& scene);
