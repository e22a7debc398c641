/*
 * Reads and rewrites the player's record files by line position and fixed columns. The values of
 * the current record go into state, those of a slot into the returned SlotRecord. The three public
 * functions end by closing all files, so a caller cannot keep one open across a call.
 */
#include "flow/records.h"

#include "rt/clock.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/textops.h"

namespace {
// A value used as a number: the leading number of its columns.
int16_t numberAt(const std::string& line, int column, int count) {
  return toInteger(parseNumber(substring(line, column, count)));
}
}  // namespace

SlotRecord readSlotRecord(int slot) {
  SlotRecord rec;
  closeAllFiles();
  FileHandle f = openForReading(gameFiles::slotFile(slot));
  std::string line1 = readLine(f);
  if (line1 == "Empty") {
    closeAllFiles();
    rec.empty = true;
    return rec;
  }
  rec.name = substring(line1, 5, 10);
  rec.level = substring(readLine(f), 11, 2);
  rec.hp = substring(readLine(f), 8, 4);
  rec.hpMax = substring(readLine(f), 11, 4);
  rec.mp = substring(readLine(f), 8, 3);
  rec.mpMax = substring(readLine(f), 11, 3);
  for (int line = 7; line <= 14; ++line) readLine(f);
  rec.panel = numberAt(readLine(f), 8, 1);
  rec.face = numberAt(readLine(f), 10, 1);
  rec.shadow = numberAt(readLine(f), 12, 1);
  closeAllFiles();
  return rec;
}

void readCurrentRecord() {
  FileHandle f = openForReading(gameFiles::playerRecord);
  std::array<std::string, 20> lines;
  for (auto& l : lines) l = readLine(f);
  state.introSeen = numberAt(lines[17], 14, 2);
  state.playerX = numberAt(lines[18], 10, 2);
  state.playerY = numberAt(lines[19], 10, 2);
  closeAllFiles();
}

void markIntroSeen() {
  FileHandle in = openForReading(gameFiles::playerRecord);
  std::array<std::string, 20> lines;
  // All 20 lines are taken before the same file is opened for writing.
  for (auto& l : lines) l = readLine(in);
  closeAllFiles();
  // The 1 stands in column 14, where readCurrentRecord looks for introSeen, so reading this file
  // again gives 1.
  lines[17] = "  gamedist = 1";
  FileHandle out = openForWriting(gameFiles::playerRecord);
  for (const auto& l : lines) writeLine(out, l);
  closeAllFiles();
}
