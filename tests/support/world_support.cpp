/*
 * Gives each world map test a machine and fresh program state, and builds tile sheets whose slots
 * are 264 bytes long: a 4-byte header, then the pixels row by row.
 */
#include "tests/support/world_support.h"

#include "gfx/console.h"
#include "rt/state.h"

void WorldTest::SetUp() {
  setMachine(&m);
  resetProgramState();
  state.walkPace = 0;
  allocateFrameBuffer();
}

void WorldTest::TearDown() { resetProgramState(); }

uint8_t testTilePixel(int n, int r, int c) {
  if ((r + 2 * c + n) % 7 == 0) return 0;
  return static_cast<uint8_t>(1 + (n * 37 + r * 5 + c * 3) % 250);
}

void setTileHeader(uint8_t* sheet, int n, int w, int h) {
  uint8_t* s = sheet + 264 * n;
  // The width field counts eight per pixel, low byte first: w = 16 gives 128, stored as 0x80,
  // 0x00.
  s[0] = static_cast<uint8_t>((w * 8) & 0xFF);
  s[1] = static_cast<uint8_t>((w * 8) >> 8);
  s[2] = static_cast<uint8_t>(h & 0xFF);
  s[3] = static_cast<uint8_t>(h >> 8);
}

void fillTestSheet(uint8_t* sheet) {
  for (int n = 0; n < 64; ++n) {
    setTileHeader(sheet, n, 16, 16);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) sheet[264 * n + 4 + r * 16 + c] = testTilePixel(n, r, c);
  }
}

void fillTile(uint8_t* sheet, int n, uint8_t colour) {
  setTileHeader(sheet, n, 16, 16);
  for (int k = 0; k < 256; ++k) sheet[264 * n + 4 + k] = colour;
}
