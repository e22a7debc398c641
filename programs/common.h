// What the demo's programs share: the player record and the hand-off file
// read without ever ending the program, the answers written with the game's
// record-file rules, and the screens, menus and pauses in the game's look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/description.h"
#include "programs/playerstate.h"
#include "rt/gamefilenames.h"

inline const std::string playerFile = gameFiles::playerRecord;
inline const std::string handOffFile = gameFiles::handOff;
inline const std::string gamePalette = gameFiles::palette;
constexpr int recordLines = gameFiles::recordLines;

// ---- Record files

// The first count lines of a record file as readLine gives them, by the
// same rules (rt/recordlines.h), of its first MiB. A file that is missing,
// not readable or shorter gives false and the reason in problem; nothing
// here ends the program.
bool readRecordLines(const std::string& file, int count, std::vector<std::string>& lines,
                     std::string& problem);
// The player record whole: its 20 lines and the state lines after them.
bool readPlayerRecord(std::vector<std::string>& lines, std::string& problem);
// Every line, then CR LF, through the game's record files: the old file
// stays whole until the new one is complete.
void writeRecordLines(const std::string& file, const std::vector<std::string>& lines);
// The hand-off file with one line.
void answerGame(const std::string& line);

// Columns column.. of a line (counted from 1) as the game reads a number
// (0 when there is none), kept within lo..hi.
int columnNumber(const std::string& line, int column, int width, int lo, int hi);
// Text left-aligned in the columns, padded with blanks (the line is
// lengthened with blanks when it is shorter); the rest as it was.
void setColumns(std::string& line, int column, int width, const std::string& text);

// The player's values at the columns of the record: name (line 1, 5-14),
// level (2, 11-12), HP (3, 8-11 and 4, 11-14), MP (5, 8-10 and 6, 11-13).
struct Hero {
  std::string name;
  int level = 1, hp = 1, hpMax = 1, mp = 0, mpMax = 0;
};
Hero heroOf(const std::vector<std::string>& lines);
// Writes level, HP and MP back into lines 2 to 6; the other columns stay.
void putHero(std::vector<std::string>& lines, const Hero& hero);

// ---- The player's state (programs/playerstate.h) as the programs change it

constexpr int mostGold = 999999, mostExp = 9999999, mostOfAnItem = 99;
int countOf(const PlayerState& s, const std::string& item);
// Adds n of the item (takes them when n < 0), kept to 0..99.
void addItem(PlayerState& s, const std::string& item, int n);
bool sameState(const PlayerState& a, const PlayerState& b);
// The state into the record when it is not what the record holds: a record
// whose state did not change stays as it is.
void putPlayerState(std::vector<std::string>& record, const PlayerState& s, const Description& d);
// The spells a level teaches, beyond those known before it.
std::vector<std::string> spellsTaughtAt(const Description& d, int level);

// ---- Screens

// The palette black and the screen cleared: draw now, then showScreen.
void blankScreen();
void showScreen();  // fades the game's palette in
void hideScreen();  // fades it down to black
// An image file of 64000 bytes or less onto the screen; when it cannot be
// read, the screen is filled with a dark colour instead and false returned.
bool showPicture(const std::string& file);
// The same into pixels (64000 bytes, zero beyond the picture's data).
bool readPicture(const std::string& file, std::vector<uint8_t>& pixels);
// Gradient text in the game's plain, highlighted and dim colours.
void drawPlain(int x, int y, const std::string& text);
void drawHighlighted(int x, int y, const std::string& text);
void drawDim(int x, int y, const std::string& text);
// x of a text centred on the screen.
int centred(const std::string& text);
// A filled panel with the game's bevel frame.
void drawPanel(int x1, int y1, int x2, int y2);
constexpr int panelColour = 161;

// Waits for a key and returns it.
std::string waitKey();
// Lets n frames pass; with keyEnds a key ends the wait early (true then).
bool pause(int frames, bool keyEnds);
// A column of choices at (x, y), one every step pixels, drawn on a panel
// colour background; Up and Down move, Enter chooses. Returns the index, or
// -1 for Esc.
int chooseFrom(const std::vector<std::string>& items, int x, int y, int step, int first = 0);
// The same in columns of rows choices, columnWidth pixels apart, each
// choice cut to its column when there is more than one; Up and Down go
// through them in order. The columns that fit on the screen make a page;
// a longer list turns its pages as the cursor goes, with a mark of more.
int chooseInColumns(const std::vector<std::string>& items, int x, int y, int step, int rows, int columnWidth,
                    int first = 0);
// A full screen of text (a fault, a story): black, drawn, faded in, a key,
// faded out.
void showMessage(const std::vector<std::string>& lines);

// The game's description (programs/description.h). When it cannot be
// read, its first fault is shown on a screen of its own and false returned:
// the program then answers so that the map goes on.
bool loadDescription(Description& d);
// Texts cut into lines of at most width characters, at blanks where one is.
std::vector<std::string> wrapped(const std::string& text, std::size_t width);
// A count with its word: "1 G", "12 exp".
std::string amount(int n, const std::string& unit);

// The game's generator, seeded from the time of day; 0..n-1.
void seedFromClock();
int randomBelow(int n);
// True with the chance 0..1 (one draw).
bool chance(double p);
