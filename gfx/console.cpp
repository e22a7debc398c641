#include "gfx/console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "pc/machine.h"
#include "rt/errors.h"
#include "rt/gamefilenames.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/trace.h"

namespace {

constexpr const char* consoleModule = "CONSOLE";

[[noreturn]] void badImageFile(const std::string& fileName, unsigned location,
                               std::string reason) {
  fatalError(ErrorKind::badFileMode, consoleModule, location, "loadImageFile", fileName,
             std::move(reason));
}

// The format has no components above 63; a file that has them counts them
// as 63, so that neither the registers nor the fades wrap around.
inline uint8_t component(const PaletteBlock& block, int at) {
  return std::min<uint8_t>(block[static_cast<std::size_t>(at)], 63);
}

// The program ends as the loading of the file failed.
void endOnFailure(const std::string& fileName, ImageLoad& r) {
  if (!r.opening.ok()) hostFileOpenFailed(fileName, r.opening, "loadImageFile");
  if (r.refusal) badImageFile(fileName, r.refusal, std::move(r.reason));
}

void loadPalette(const std::string& baseName, PaletteBlock& block) {
  ImageLoad r = tryLoadPalette(baseName, block);
  endOnFailure(baseName + ".pal", r);
}

// Out of the passes' way: a pass is a few dozen nanoseconds.
[[gnu::noinline]] void traceFadeDown(int n) { traceEvent("fade-down", std::to_string(n)); }

}  // namespace

Page screenPage() { return machine().screen(); }

void setGraphicsMode() { machine().setGraphicsMode(); }

void allocateFrameBuffer() {
  try {
    state.frameBuffer = std::make_unique<uint8_t[]>(pageBytes);  // value-initialised: zeros
  } catch (const std::bad_alloc&) {
    fatalError(ErrorKind::outOfMemory, consoleModule, 0x0101, "allocateFrameBuffer", {},
               "no memory for 64000 bytes");
  }
}

void releaseFrameBuffer() { state.frameBuffer.reset(); }

void copyPage(const uint8_t* source, Page destination) {
  std::memcpy(destination, source, pageBytes);
  machine().noteDrawn();
}

void clearPage(Page page) {
  std::memset(page, 0, pageBytes);
  machine().noteDrawn();
}

ImageLoad tryLoadImageFile(const std::string& fileName, uint8_t* block, std::size_t blockSize) {
  ImageLoad out;
  auto refuse = [&](unsigned place, std::string reason) {
    out.refusal = place;
    out.reason = std::move(reason);
    return out;
  };
  GameFile file;  // closed on every way out
  out.opening = tryOpenHostFileForReading(fileName, file);
  if (!out.opening.ok()) return out;
  uint8_t header[imageHeaderBytes];
  std::size_t got = 0;
  FileResult read = file.read(header, imageHeaderBytes, got);
  if (!read.ok()) return refuse(0x0201, read.reason);
  if (got < imageHeaderBytes)
    return refuse(0x0201, "file ends inside the 7-byte header after " + std::to_string(got) + " bytes");
  std::size_t length = static_cast<std::size_t>(header[5]) | (static_cast<std::size_t>(header[6]) << 8);
  // The game trusted the length; a part that does not fit is refused before
  // anything is stored, so nothing past the block is ever written.
  if (length > blockSize)
    return refuse(0x0202, "data part of " + std::to_string(length) + " bytes does not fit a block of " +
                              std::to_string(blockSize));
  read = file.read(block, length, got);
  if (!read.ok()) return refuse(0x0203, read.reason);
  if (got < length)
    return refuse(0x0203, "data part ends after " + std::to_string(got) + " of " + std::to_string(length) +
                              " bytes");
  return out;
}

void loadImageFile(const std::string& fileName, uint8_t* block, std::size_t blockSize) {
  ImageLoad r = tryLoadImageFile(fileName, block, blockSize);
  endOnFailure(fileName, r);
}

ImageLoad tryLoadPalette(const std::string& baseName, PaletteBlock& block) {
  return tryLoadImageFile(baseName + ".pal", block.data(), block.size());
}

void setPalette(const std::string& baseName) {
  traceEvent("palette", traceQuote(baseName));
  PaletteBlock block{};
  if (!baseName.empty()) loadPalette(baseName, block);
  machine().dacWriteAll([&](int i, int c) { return component(block, 4 * i + c); });
}

void fadeInPalette(const std::string& baseName) {
  traceEvent("fade-in", traceQuote(baseName));
  PaletteBlock block{};
  loadPalette(baseName, block);
  // The goal in the registers' order, so that a step is a plain loop.
  std::array<uint8_t, 768> goal;
  for (int j = 0; j < 256; ++j)
    for (int c = 0; c < 3; ++c) goal[static_cast<std::size_t>(j * 3 + c)] = component(block, 4 * j + c);
  Machine& m = machine();
  m.dacWriteAll([](int, int) { return uint8_t{0}; });
  for (int step = 0; step < 64; ++step) {
    m.dacUpdateAll([&](int i, uint8_t v) {
      return static_cast<uint8_t>(v + (goal[static_cast<std::size_t>(i)] > v));
    });
    // The second and third wait return at once within the first one's
    // retrace: one frame per step.
    m.waitInRetrace();
    m.waitInRetrace();
    m.waitInRetrace();
  }
}

void fadeDown(int n) {
  Machine& m = machine();
  if (m.tracing()) traceFadeDown(n);
  // The count is a signed byte: 128 and above count as negative, no passes.
  const int count = static_cast<int8_t>(static_cast<uint8_t>(n & 0xFF));
  for (int pass = count; pass >= 0; --pass) {
    m.dacUpdateAll([](int, uint8_t v) { return static_cast<uint8_t>(v - (v != 0)); });
    if (count > 2) m.waitRetraceStart();
  }
}

void waitRetraceStart() { machine().waitRetraceStart(); }

void waitInRetrace() { machine().waitInRetrace(); }

std::string pollKey() { return machine().pollKey(); }

void flushKeyboard() { machine().flushKeyboard(); }
