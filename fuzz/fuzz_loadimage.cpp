// Arbitrary bytes as an image file, loaded into a block of each size the
// game uses; the guard bytes around the block must survive every load.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/run_folder.h"
#include "gfx/console.h"
#include "os/files/gamefiles.h"
#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "rt/state.h"

namespace {

constexpr std::size_t guardBytes = 64;
constexpr uint8_t guardValue = 0xA5;
// Title picture, map, tile sheet, palette.
constexpr std::size_t blockSizes[] = {64004, 8196, 16896, 1024};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static BareMachine m;
  m.keepConsole = false;
  setMachine(&m);
  setGameDirectory(fuzzing::folder());
  fuzzing::put("f.pic", data, size);

  for (std::size_t blockSize : blockSizes) {
    std::vector<uint8_t> buffer(blockSize + 2 * guardBytes, guardValue);
    uint8_t* block = buffer.data() + guardBytes;
    bool ended = false;
    try {
      loadImageFile("f.pic", block, blockSize);
    } catch (const ProgramExit&) {
      ended = true;
    }
    for (std::size_t i = 0; i < guardBytes; ++i)
      if (buffer[i] != guardValue || buffer[guardBytes + blockSize + i] != guardValue) std::abort();
    // A load that completed stored exactly N bytes, and N fits the block.
    if (!ended) {
      if (size < 7) std::abort();
      std::size_t n = data[5] | (static_cast<std::size_t>(data[6]) << 8);
      if (n > blockSize || size < 7 + n || std::memcmp(block, data + 7, n) != 0) std::abort();
    }
  }
  return 0;
}
