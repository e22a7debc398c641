// The slot screen (New Game strip and three save-slot panels) and the
// save-slot selection that runs on it.
#pragma once

#include <string>

void drawSlotPanels();    // the three panels; sets the marks in slotNames
void drawSlotScreen();    // the whole slot screen, on the screen
void prepareSlotScreen(); // drawSlotScreen, then kept in frameBuffer

// Runs the selection on the slot screen; returns after Esc or after the
// game it started has ended.
void chooseSlot();
// The record name handed to the game start for a confirmed choice.
std::string recordNameFor(int choice);

inline const char* const emptySlotMark = "Empty";
