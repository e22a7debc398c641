// Test support for sibling programs: a game whose every step may start a
// battle, the example program's picture written out again, trace lookups.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/gamedir.h"

// The sibling program that breaks the rules of the wire, one way a mode.
inline const std::string misbehave = std::string(RPG_PC_PROGRAMS) + "/misbehave";

// From the title into a new game, without the intro.
inline const char* const toTheMap = "type Enter\ntype Enter\ntype n\n";

// writeMinimalGame with every cell 31 (a battle roll on each step) and the
// program at programPath as "fight".
void writeBattleGame(const std::string& dir, const std::string& programPath);

// The example program built against the installed rpgpc (by ctest's
// RpgpcInstall test, which the tests of this folder require).
std::string examplePicture();
// The Python example as a program: its file, with the installed module found
// through PYTHONPATH (and, under the sanitizers, their run-time preloaded).
std::string pythonPicture();
// What the example draws (since 1.1 with its line of text), its colours at
// fade step k of 64 as the 1.0 example faded, and as the game fades.
Bytes examplePixels(bool withText);
Bytes exampleColours(int step);
Bytes exampleGameFade(int step);

constexpr uint64_t noFrame = UINT64_MAX;
// The frame of the first trace line "FRAME EVENT" or "FRAME EVENT ARGS" at
// or after frame from; the count of such lines.
uint64_t eventFrame(const std::string& trace, const std::string& event, uint64_t from = 0);
int countEvents(const std::string& trace, const std::string& event);
