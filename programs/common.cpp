/*
 * Turns record lines into typed values and back, and draws the screens and menus the programs put
 * up. A record travels as a vector of text lines: readPlayerRecord fills it, heroOf and putHero
 * read and write values at fixed columns, and writeRecordLines stores the whole vector. Drawing
 * goes to one shared screen page, so a screen is built between blankScreen and showScreen, while
 * the palette is black, and taken down with hideScreen. loadDescription reports a fault through
 * the same message screen.
 */
#include "programs/common.h"

#include <algorithm>
#include <cstring>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "os/files/fileio.h"
#include "pc/machine.h"
#include "rt/clock.h"
#include "rt/recordlines.h"
#include "rt/textfiles.h"
#include "rt/textops.h"

namespace {

// Record files are small; a longer one is read only this far.
constexpr std::size_t recordFileLimit = 1 << 20;

std::string faultWords(const FileResult& r) {
  switch (r.fault) {
    case FileFault::pathNotFound: return "its folder is missing";
    case FileFault::fileNotFound: return "it is missing";
    case FileFault::permissionDenied: return "it may not be read";
    case FileFault::tooManyFiles: return "no file can be opened";
    case FileFault::diskFull:
    case FileFault::accessError:
    case FileFault::none: break;
  }
  return "it cannot be read";
}

}  // namespace

bool readRecordLines(const std::string& file, int count, std::vector<std::string>& lines,
                     std::string& problem) {
  // Cleared first: after a failure lines holds nothing when the file could not be read, and the
  // lines there were when it was too short.
  lines.clear();
  std::string bytes;
  FileResult r = readGameFile(file, bytes, recordFileLimit);
  if (!r.ok()) {
    problem = file + ": " + faultWords(r);
    return false;
  }
  RecordBytes in(bytes);
  while (static_cast<int>(lines.size()) < count && !in.atEnd()) lines.push_back(takeRecordLine(in));
  if (static_cast<int>(lines.size()) < count) {
    problem = file + ": " + std::to_string(lines.size()) + " lines, not " + std::to_string(count);
    return false;
  }
  return true;
}

bool readPlayerRecord(std::vector<std::string>& lines, std::string& problem) {
  if (!readRecordLines(playerFile, recordLines, lines, problem)) return false;
  std::vector<std::string> all;
  std::string ignored;
  // Asks for far more lines than a record is expected to have, to get those after the required
  // ones too. Falling short is the normal outcome, so the result and the reason are dropped.
  readRecordLines(playerFile, 1 << 16, all, ignored);
  lines = std::move(all);
  return true;
}

void writeRecordLines(const std::string& file, const std::vector<std::string>& lines) {
  FileHandle f = openForWriting(file);
  for (const auto& line : lines) writeLine(f, line);
  closeFile(f);
}

void answerGame(const std::string& line) { writeRecordLines(handOffFile, {line}); }

int columnNumber(const std::string& line, int column, int width, int lo, int hi) {
  // Kept to 16 bits before the rounding, which ends the program beyond them.
  double v = std::clamp(parseNumber(substring(line, column, width)), -32768.0, 32767.0);
  // A blank HP field parses as 0, so heroOf gets 1 for the maximum and 0 for the current value.
  return std::clamp(static_cast<int>(toInteger(v)), lo, hi);
}

void setColumns(std::string& line, int column, int width, const std::string& text) {
  // Column 11 with width 2 is offsets 10 and 11, so a line under 12 characters is lengthened
  // first; replace would throw on a start beyond the end. column must be at least 1.
  std::size_t start = static_cast<std::size_t>(column - 1), w = static_cast<std::size_t>(width);
  if (line.size() < start + w) line.resize(start + w, ' ');
  line.replace(start, w, fixedWidth(text, w));
}

// Needs at least six lines and does not check for them; a record from readPlayerRecord has them.
Hero heroOf(const std::vector<std::string>& lines) {
  Hero h;
  std::string name = substring(lines[0], 5, 10);
  std::size_t last = name.find_last_not_of(' ');
  h.name = last == std::string::npos ? "Hero" : name.substr(0, last + 1);
  h.level = columnNumber(lines[1], 11, 2, 1, 99);
  h.hpMax = columnNumber(lines[3], 11, 4, 1, 9999);
  // Read after the maximum, which is its upper bound: 80 of 50 becomes 50 of 50.
  h.hp = columnNumber(lines[2], 8, 4, 0, h.hpMax);
  h.mpMax = columnNumber(lines[5], 11, 3, 0, 999);
  h.mp = columnNumber(lines[4], 8, 3, 0, h.mpMax);
  return h;
}

void putHero(std::vector<std::string>& lines, const Hero& hero) {
  setColumns(lines[1], 11, 2, std::to_string(hero.level));
  setColumns(lines[2], 8, 4, std::to_string(hero.hp));
  setColumns(lines[3], 11, 4, std::to_string(hero.hpMax));
  setColumns(lines[4], 8, 3, std::to_string(hero.mp));
  setColumns(lines[5], 11, 3, std::to_string(hero.mpMax));
}

int countOf(const PlayerState& s, const std::string& item) {
  auto it = s.items.find(item);
  return it == s.items.end() ? 0 : it->second;
}

void addItem(PlayerState& s, const std::string& item, int n) {
  int now = std::clamp(countOf(s, item) + n, 0, mostOfAnItem);
  // A count of 0 is taken out of the map, not stored, so that sameState finds two states without
  // the item equal.
  if (now == 0)
    s.items.erase(item);
  else
    s.items[item] = now;
}

// A field added to PlayerState has to be compared here too, or putPlayerState would not see its
// change and would leave the record as it was.
bool sameState(const PlayerState& a, const PlayerState& b) {
  return a.gold == b.gold && a.exp == b.exp && a.items == b.items && a.weapon == b.weapon && a.armour == b.armour &&
         a.flags == b.flags;
}

void putPlayerState(std::vector<std::string>& record, const PlayerState& s, const Description& d) {
  if (!sameState(readPlayerState(record, d), s)) writePlayerState(record, s);
}

std::vector<std::string> spellsTaughtAt(const Description& d, int level) {
  std::vector<std::string> before = spellsKnownAt(d, level - 1), taught;
  for (const std::string& id : spellsKnownAt(d, level))
    if (std::find(before.begin(), before.end(), id) == before.end()) taught.push_back(id);
  return taught;
}

void blankScreen() {
  setPalette("");
  clearPage(screenPage());
}

void showScreen() { fadeInPalette(gamePalette); }
// Faded out, then cleared: the game fades its own palette in over whatever
// the screen holds when a program ends, so a program leaves it black.
void hideScreen() {
  fadeDown(100);
  clearPage(screenPage());
}

bool readPicture(const std::string& file, std::vector<uint8_t>& pixels) {
  pixels.assign(pageBytes, 0);
  // A picture that is missing, cut short or too long is only missed here.
  if (tryLoadImageFile(file, pixels.data(), pixels.size()).ok()) return true;
  pixels.assign(pageBytes, 0);
  return false;
}

bool showPicture(const std::string& file) {
  std::vector<uint8_t> pixels;
  bool ok = readPicture(file, pixels);
  if (!ok) pixels.assign(pageBytes, 160);
  std::memcpy(screenPage(), pixels.data(), pageBytes);
  machine().noteDrawn();
  return ok;
}

void drawPlain(int x, int y, const std::string& text) { drawGradientText(x, y, text, 31, 16, 15, 0); }
void drawHighlighted(int x, int y, const std::string& text) {
  drawGradientText(x, y, text, 63, 48, 47, 32);
}
void drawDim(int x, int y, const std::string& text) { drawGradientText(x, y, text, 21, 6, 15, 0); }

// 8 pixels a character: 11 characters give (320 - 88) / 2 = 116. Beyond 40 characters x is
// negative.
int centred(const std::string& text) { return (320 - 8 * static_cast<int>(text.size())) / 2; }

void drawPanel(int x1, int y1, int x2, int y2) {
  fillBox(x1, y1, x2, y2, panelColour);
  drawBevelFrame(screenPage(), x1, y1, x2, y2, 31, 21, 11);
}

std::string waitKey() {
  std::string key;
  while ((key = pollKey()).empty()) {
  }
  return key;
}

bool pause(int frames, bool keyEnds) {
  for (int i = 0; i < frames; ++i) {
    waitRetraceStart();
    if (keyEnds && !pollKey().empty()) return true;
  }
  return false;
}

int chooseFrom(const std::vector<std::string>& items, int x, int y, int step, int first) {
  // A columnWidth of 0 turns off cutting and paging, leaving one column as long as the list.
  return chooseInColumns(items, x, y, step, static_cast<int>(items.size()), 0, first);
}

int chooseInColumns(const std::vector<std::string>& choices, int x, int y, int step, int rows, int columnWidth,
                    int first) {
  std::vector<std::string> items = choices;
  int n = static_cast<int>(items.size());
  rows = std::max(1, rows);
  // Choices are cut to their column when there is more than one; the
  // columns that fit on the screen make a page, and a list longer than a
  // page turns its pages with the cursor, a mark at the right of the first
  // and last rows saying that more lie before or after.
  int cut = std::max(1, columnWidth / 8 - 1);
  // With x 24, columnWidth 96 and a screen 320 wide, cut is 11 and a third column still fits (24 +
  // 192 + 88 = 304), a fourth does not.
  int columns = 1;
  while (columnWidth > 0 && x + columns * columnWidth + 8 * cut <= screenWidth) ++columns;
  int page = rows * columns;
  bool paged = columnWidth > 0 && n > page;
  if (paged && cut > 1) --cut;  // room for the mark
  if (columnWidth > 0 && n > rows)
    for (auto& item : items) item = item.substr(0, static_cast<std::size_t>(cut));
  // The list must not be empty: the cursor runs over 0..n-1 and moves modulo n.
  int at = std::clamp(first, 0, n - 1);
  auto draw = [&](int i, bool lit) {
    // Down the rows first, then across: with 5 rows and 3 columns, choice 22 has place 7 on its
    // page (15 to 29), so row 2 of column 1, all counted from 0.
    int top = y + step * (i % page % rows), left = x + columnWidth * (i % page / rows);
    // The box begins 10 pixels to the left to wipe the cursor as well.
    fillBox(left - 10, top - 1, left + 8 * static_cast<int>(items[i].size()) + 1, top + 9, panelColour);
    if (lit) {
      drawHighlighted(left - 10, top, ">");
      drawHighlighted(left, top, items[i]);
    } else {
      drawPlain(left, top, items[i]);
    }
  };
  auto drawPage = [&]() {
    int start = at / page * page;
    if (paged) {
      int right = x + (columns - 1) * columnWidth + 8 * (cut + 1);
      // Wiped whole, because the last page may hold fewer choices than the one it replaces.
      fillBox(x - 10, y - 1, right, y + step * (rows - 1) + 9, panelColour);
      if (start > 0) drawDim(right - 8, y, "\x1E");
      if (start + page < n) drawDim(right - 8, y + step * (rows - 1), "\x1F");
    }
    for (int i = start; i < std::min(n, start + page); ++i) draw(i, i == at);
  };
  drawPage();
  for (;;) {
    std::string key = waitKey();
    if (key == keys::esc) return -1;
    if (key == keys::enter) return at;
    int next = key == keys::up ? (at + n - 1) % n : key == keys::down ? (at + 1) % n : at;
    if (next == at) continue;
    if (next / page != at / page) {
      at = next;
      drawPage();
      continue;
    }
    draw(at, false);
    at = next;
    draw(at, true);
  }
}

void showMessage(const std::vector<std::string>& lines) {
  blankScreen();
  int y = 100 - 6 * static_cast<int>(lines.size());
  for (const auto& line : lines) {
    drawPlain(centred(line), y, line);
    y += 12;
  }
  drawDim(centred("Press a key"), 180, "Press a key");
  showScreen();
  // After the fade, so a key pressed before the text could be read does not dismiss it.
  flushKeyboard();
  waitKey();
  hideScreen();
}

bool loadDescription(Description& d) {
  std::vector<Finding> faults;
  if (readDescription("", d, faults)) return true;
  for (const Finding& f : faults)
    if (!f.warning) {
      std::vector<std::string> lines{"The game's description is wrong:"};
      for (const auto& line : wrapped(describeFinding(f), 38)) lines.push_back(line);
      showMessage(lines);
      break;
    }
  return false;
}

std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > width) {
    // Looks at positions 0 to width, so a blank just after a full line counts: "hello you" at
    // width 5 gives "hello" and "you". A longer word is cut hard at width, which must be above 0
    // for the loop to end.
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  lines.push_back(rest);
  return lines;
}

std::string amount(int n, const std::string& unit) { return std::to_string(n) + " " + unit; }

void seedFromClock() { seedRandom(clockSeconds()); }

// The float product may round up to n itself; min brings it back to n - 1.
int randomBelow(int n) { return std::min(n - 1, static_cast<int>(randomUnit() * static_cast<float>(n))); }

bool chance(double p) { return randomUnit() < p; }
