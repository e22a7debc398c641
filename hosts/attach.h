// A sibling's own side in C++: the PC of a program that the game started
// is the game's own PC, shared. Its screen is the game's screen; the colour registers, retrace
// waits, key polls, the keyboard port and the time of day are the game's,
// served under the game's pacing. Everything the project draws with
// (pictures, palettes and fades, text, sprites, shapes) works on it as it
// does in the game. The requests go through rpgpc, the C side of the wire.
#pragma once

// Connects this process to the game that started it and makes the shared PC
// the machine(); false when it was not started by the game.
bool attachToGame();

// Ends the connection (also done at exit); what was drawn and set stays.
// machine() is unset afterwards.
void detachFromGame();
