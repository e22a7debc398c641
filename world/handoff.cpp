#include "world/handoff.h"

#include "rt/errors.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/textfiles.h"

namespace {

// A missing or empty answer names the program that left it so; the note is
// taken by the one read that follows its command line.
FailureNote answerNote() {
  std::string note;
  if (!state.lastProgramEnd.empty()) note = state.lastProgramEnd + " and left no answer";
  state.lastProgramEnd.clear();
  return FailureNote(std::move(note));
}

}  // namespace

void writeHandOffPosition() {
  FileHandle f = openForWriting(gameFiles::handOff);
  writeNumberLine(f, state.playerX);
  writeNumberLine(f, state.playerY);
  closeFile(f);
}

std::string readHandOffItem() {
  FailureNote note = answerNote();
  FileHandle f = openForReading(gameFiles::handOff);
  std::string item = readItem(f);
  closeFile(f);
  return item;
}

std::string readHandOffLine() {
  FailureNote note = answerNote();
  FileHandle f = openForReading(gameFiles::handOff);
  std::string line = readLine(f);
  closeFile(f);
  return line;
}
