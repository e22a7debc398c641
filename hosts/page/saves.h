// The page's saves: every file that a replacement puts in place in the
// game directory (a save slot, the player record, the hand-off file) is
// kept in the browser's storage (IndexedDB, in one transaction) before the
// replacement counts as done, so a save is there whole or not at all; when
// the page starts again they are put back into the game directory first.
#pragma once

#include <string>

// Puts back what the browser kept for this game into gameDir and keeps
// every replaced file from then on. False when the browser keeps nothing
// (the page says so; the game runs with the files it brought).
bool keepSavesInBrowser(const std::string& gameDir);
