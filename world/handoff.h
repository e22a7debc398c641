// The hand-off file "temp.loc" shared with the sibling programs.
#pragma once

#include <string>

// Writes the player's position as two number lines (before "stats").
void writeHandOffPosition();
// The first item of the file (the answer of "fight" and "stats").
std::string readHandOffItem();
// The first line of the file (the answer of "villages").
std::string readHandOffLine();
