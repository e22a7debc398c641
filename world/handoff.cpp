#include "world/handoff.h"

#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/textfiles.h"

void writeHandOffPosition() {
  FileHandle f = openForWriting(gameFiles::handOff);
  writeNumberLine(f, state.playerX);
  writeNumberLine(f, state.playerY);
  closeFile(f);
}

std::string readHandOffItem() {
  FileHandle f = openForReading(gameFiles::handOff);
  std::string item = readItem(f);
  closeFile(f);
  return item;
}

std::string readHandOffLine() {
  FileHandle f = openForReading(gameFiles::handOff);
  std::string line = readLine(f);
  closeFile(f);
  return line;
}
