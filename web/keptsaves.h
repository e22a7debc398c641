// Which files the page keeps as a player's saves, and takes back from a
// file of exported saves: exactly the files the game saves, no larger than
// their readers take. Anything else would replace the saves with files the
// game cannot load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Empty when the file of that name ('/' between folders, as the page names
// them) and size is a save; else why it is not, in a few words.
std::string refusedSave(std::string_view name, uint64_t bytes);

// The most bytes all the saves together can hold.
uint64_t mostSavedBytes();
