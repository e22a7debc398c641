/*
 * Looks up the link record of the player's cell and, while a record names a village, runs the
 * village program and takes its answer as the next record and the player's new position.
 * bufferReleased tells the map loop to allocate the frame buffer again.
 */
#include "world/links.h"

#include "gfx/console.h"
#include "rt/clock.h"
#include "rt/gamefilenames.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/textops.h"
#include "world/cells.h"
#include "world/handoff.h"

namespace {
bool namesVillage(const std::string& record) {
  return !record.empty() && static_cast<unsigned char>(record[0]) > 32;
}

int16_t recordNumber(int column) {
  return toInteger(parseNumber(substring(state.linkRecord, column, 2)));
}
}  // namespace

// Records lie row by row: cell (1, 2) has 64 * 2 + 1 = 129 before it.
int32_t linkRecordPosition(int x, int y) {
  return int32_t{linkRecordBytes} * (int32_t{64} * wrapCell(y) + wrapCell(x)) + 8;
}

void followMapLinks() {
  bool villageVisited = false;
  FileHandle f = openForByteAccess(gameFiles::linkTable);
  state.linkRecord = fixedWidth(readBytesAt(f, linkRecordPosition(state.playerX, state.playerY), linkRecordBytes));
  closeFile(f);
  // One village can lead straight to another; a record that is empty or starts with a blank or
  // control character ends the chain.
  while (namesVillage(state.linkRecord)) {
    if (!villageVisited) fadeDown(100);
    clearPage(screenPage());
    releaseFrameBuffer();
    runCommand("villages " + state.linkRecord);
    state.bufferReleased = 1;
    state.linkRecord = fixedWidth(readHandOffLine());
    state.playerX = recordNumber(9);
    state.playerY = recordNumber(11);
    villageVisited = true;
    flushKeyboard();
  }
  if (villageVisited) {
    state.fadeInPending = 1;
    setPalette("");
  }
}
