// The game start: the current player record, the intro offer, the map.
#pragma once

#include <string>

// recordName: "NEW" or a slot file name. Returns when the map loop ends.
void startGame(const std::string& recordName);
// Copies the chosen record over "saves\p1.nfo" and reads it.
void setUpCurrentRecord(const std::string& recordName);
