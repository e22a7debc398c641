// Screen, frame buffer, image files, palettes, fades and the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using Page = uint8_t*;  // 64000 bytes laid out like the screen

Page screenPage();            // the visible screen
void setGraphicsMode();
void allocateFrameBuffer();   // 64000 zero bytes in state.frameBuffer
void releaseFrameBuffer();    // does nothing when already released
void copyPage(const uint8_t* source, Page destination);
void clearPage(Page page);
// Stores the data part of an image file at the start of block. A data part
// longer than blockSize ends the program with "Bad file mode".
void loadImageFile(const std::string& fileName, uint8_t* block, std::size_t blockSize);
void setPalette(const std::string& baseName);      // "" = all black
void fadeInPalette(const std::string& baseName);   // 64 frames
void fadeDown(int n);                              // n + 1 passes
void waitRetraceStart();
void waitInRetrace();
std::string pollKey();  // the key poll
void flushKeyboard();
