// What the record-file fuzz targets share: arbitrary bytes as a file in a
// folder of the run's own, read with one reader until "Input past end".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/run_folder.h"
#include "os/files/gamefiles.h"
#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "rt/textfiles.h"

// Writes the bytes as a record file and reads it with read until the end.
template <class Read>
int fuzzRecordReader(const uint8_t* data, size_t size, Read read) {
  static BareMachine m;
  m.keepConsole = false;
  setMachine(&m);
  setGameDirectory(fuzzing::folder());
  fuzzing::put("f.txt", data, size);
  resetProgramState();
  std::size_t total = 0;
  try {
    FileHandle f = openForReading("f.txt");
    // Every read takes at least one byte, so this ends.
    for (std::size_t reads = 0; reads <= size; ++reads) total += read(f).size();
    std::abort();  // more reads than bytes: the reader did not advance
  } catch (const ProgramExit&) {
  }
  if (total > size) std::abort();  // bytes made up from nowhere
  closeAllFiles();
  return 0;
}
