// The program-wide state: every shared variable of the game in one aggregate,
// so that one assignment (resetProgramState) gives a test a clean program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/files/fileio.h"
#include "rt/gamefilenames.h"

class FailureNote;

// The one record file the program may have open (rt/textfiles), handle 1.
struct OpenRecordFile {
  enum class Mode { closed, reading, writing, bytes };
  static constexpr std::size_t blockBytes = 4096;  // reads take 4 KiB at a time
  Mode mode = Mode::closed;
  std::string name;          // as the program gave it
  GameFile file;             // reading, byte access
  Replacement replacement;   // writing: the data goes here until the close
  // Reading: one block, and whether the end (or a 26) was met.
  std::array<uint8_t, blockBytes> block{};
  std::size_t blockLength = 0, blockPos = 0;
  bool atEnd = false;
  std::string pending;  // writing: bytes not yet written out
};

// Set by a map step around its drawings (world/mapview's StepDrawings).
struct MapStepDrawing {
  bool active = false;        // a step is drawing
  bool sheetChecked = false;  // its first view has checked the tile sheet
  bool scrolls = false;       // its views come from the step's grid
};

struct ProgramState {
  // ---- Blocks allocated at start.
  std::array<std::string, 3> slotNames;           // "Empty" for a slot found empty
  std::array<uint8_t, tileSheetBytes> tileSheet{}; // 64 sprite slots of 264 bytes
  // Cell (x, y) is word 64 * y + x. The game's block is two words longer
  // than the 4096 cells; those belong to no cell, but the map file is loaded
  // into the whole block, so a data part of up to 8196 bytes loads as it did.
  std::array<int16_t, tileMapWords> tileMap{};
  std::unique_ptr<uint8_t[]> frameBuffer;         // 64000 bytes, or null when released
  std::array<uint8_t, 4100> minimapSprite{};      // 64 x 64 sprite with its header

  // ---- Title and slot selection.
  int16_t titleChoice = 0;
  int16_t slotChoice = 0;

  // ---- Game start and map state.
  int16_t introSeen = 0;
  int16_t playerX = 0, playerY = 0;
  int16_t moveDirection = 0, facing = 0;
  int16_t scrollX = 0, scrollY = 0;
  int16_t scanCode = 0;
  int16_t fadeInPending = 0, bufferReleased = 0;
  int16_t animFrame = 0, prevAnimFrame = 0;
  float animClockStart = 0;
  std::string linkRecord = std::string(12, ' ');  // 12-character fixed-width field

  // ---- Random generator.
  uint32_t randomSeed = 327680;

  // ---- The last command line: how its program ended ("\"fight\" ended
  // with status 3"), empty when none ran; a missing answer says it.
  std::string lastProgramEnd;

  // ---- Settings of the run.
  int walkPace = 2;  // frames each map view stays on the screen while walking (--pace)
  // The kit's standard programs, run where the game directory has no
  // program of a command's name: a host folder the build or the install
  // fixed, never a game's file; empty when there is none.
  std::string standardPrograms;

  // ---- The record file open, and the map step drawing.
  OpenRecordFile openFile;
  MapStepDrawing mapStep;

  // ---- The error path (rt/errors): the innermost living FailureNote, and
  // whether a fatal error is closing the files, so that a failure there does
  // not start the whole path again.
  const FailureNote* failureNote = nullptr;
  bool closingAfterFailure = false;
};

extern ProgramState state;

// Gives a fresh state (tests, and the program's start). A file left open is
// dropped, not closed: what was written to it never replaces the old file.
void resetProgramState();
