// Screen, frame buffer, image files, palettes, fades and the keyboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/files/fileio.h"
#include "rt/gamefilenames.h"

using Page = uint8_t*;  // 64000 bytes laid out like the screen

Page screenPage();            // the visible screen
void setGraphicsMode();
void allocateFrameBuffer();   // 64000 zero bytes in state.frameBuffer
void releaseFrameBuffer();    // does nothing when already released
void copyPage(const uint8_t* source, Page destination);
void clearPage(Page page);
// What came of loading an image file: loaded, or why not: the open's
// failure, or else the place and the reason of the file's refusal.
struct ImageLoad {
  FileResult opening;
  unsigned refusal = 0;  // 0 when the file was not refused
  std::string reason;
  bool ok() const { return opening.ok() && refusal == 0; }
};
// Stores the data part of an image file at the start of block; a data part
// longer than blockSize is refused before anything is stored. On a failure
// the block holds what was read. Nothing here ends the program.
ImageLoad tryLoadImageFile(const std::string& fileName, uint8_t* block, std::size_t blockSize);
// The same, a failure ending the program (a data part longer than blockSize
// with "Bad file mode").
void loadImageFile(const std::string& fileName, uint8_t* block, std::size_t blockSize);
// A palette file, baseName + ".pal", as the palette operations load it:
// 256 entries of red, green, blue (6 bits each) and a spare byte.
using PaletteBlock = std::array<uint8_t, paletteBlockBytes>;
ImageLoad tryLoadPalette(const std::string& baseName, PaletteBlock& block);
void setPalette(const std::string& baseName);      // "" = all black
void fadeInPalette(const std::string& baseName);   // 64 frames
void fadeDown(int n);                              // n + 1 passes
void waitRetraceStart();
void waitInRetrace();
std::string pollKey();  // the key poll
void flushKeyboard();
