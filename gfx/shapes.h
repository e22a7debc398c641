// Lines, boxes, bevel frames, circles and block copies.
#pragma once

#include <cstddef>
#include <cstdint>

void drawBevelFrame(uint8_t* page, int x1, int y1, int x2, int y2, int colour1, int colour2,
                    int colour3);
void drawHLine(uint8_t* page, int x1, int x2, int y, int colour);
void drawLine(int x1, int y1, int x2, int y2, int colour);  // on the screen
void drawBox(int x1, int y1, int x2, int y2, int colour);   // on the screen
void fillBox(int x1, int y1, int x2, int y2, int colour);   // on the screen
void drawCircle(int cx, int cy, int r, int colour);         // on the screen
// Copies a screen rectangle into block as a sprite; blockSize is checked.
void getBlock(int x1, int y1, int x2, int y2, uint8_t* block, std::size_t blockSize);
void putBlock(int x, int y, const uint8_t* sprite);
