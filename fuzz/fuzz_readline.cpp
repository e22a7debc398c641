// Arbitrary bytes as a record file, read with readLine until the end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/gamefiles.h"
#include "machine/bare_machine.h"
#include "machine/machine.h"
#include "rt/state.h"
#include "rt/textfiles.h"

namespace {

char folderName[] = "/tmp/rpgfuzz.XXXXXX";

// A folder of its own for the run, removed at the end.
std::string folder() {
  static bool made = [] {
    if (!mkdtemp(folderName)) std::abort();
    std::atexit([] {
      std::remove((std::string(folderName) + "/f.txt").c_str());
      rmdir(folderName);
    });
    return true;
  }();
  (void)made;
  return folderName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BareMachine m;
  m.keepConsole = false;
  setMachine(&m);
  setGameDirectory(folder());
  std::string file = folder() + "/f.txt";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  resetProgramState();
  std::size_t total = 0;
  try {
    FileHandle f = openForReading("f.txt");
    // Every read takes at least one byte, so this ends.
    for (std::size_t reads = 0; reads <= size; ++reads) total += readLine(f).size();
    std::abort();  // more reads than bytes: the reader did not advance
  } catch (const ProgramExit&) {
  }
  if (total > size) std::abort();  // bytes made up from nowhere
  closeAllFiles();
  return 0;
}
