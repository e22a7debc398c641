#include "world/handoff.h"

#include "rt/state.h"
#include "rt/textfiles.h"

namespace {
const char* const handOffFile = "temp.loc";
}

void writeHandOffPosition() {
  FileHandle f = openForWriting(handOffFile);
  writeNumberLine(f, state.playerX);
  writeNumberLine(f, state.playerY);
  closeFile(f);
}

std::string readHandOffItem() {
  FileHandle f = openForReading(handOffFile);
  std::string item = readItem(f);
  closeFile(f);
  return item;
}

std::string readHandOffLine() {
  FileHandle f = openForReading(handOffFile);
  std::string line = readLine(f);
  closeFile(f);
  return line;
}
