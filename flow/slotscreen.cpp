#include "flow/records.h"
#include "flow/slots.h"
#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "rt/state.h"

namespace {
// Colour values above 255 come from digits 8 and 9: only the low byte shows.
int low8(int colour) { return colour & 0xFF; }

void drawEmptyPanel(int s) {
  int top = 60 * s - 40;
  for (int g = 0; g <= 59; ++g) {
    int colour = 191 - g / 2;
    drawHLine(screenPage(), 0, 319, top + g, colour);
    drawHLine(screenPage(), 0, 319, top + 1 + g, colour);
  }
  drawGradientText(139, 60 * s - 14, "Empty", 31, 16, 15, 0);
}

void drawUsedPanel(int s, const SlotRecord& rec) {
  int top = 60 * s - 40;
  for (int g = 0; g <= 59; ++g) drawHLine(screenPage(), 0, 319, top + g, low8(32 * rec.panel + 31 - g / 2));
  int t = low8(32 * rec.face + 31), b = low8(32 * rec.face + 16);
  int st = low8(32 * rec.shadow + 15), sb = low8(32 * rec.shadow);
  drawGradientText(10, 60 * s - 36, rec.name, t, b, st, sb);
  drawGradientText(210, 60 * s - 36, "Level: " + rec.level, t, b, st, sb);
  drawGradientText(210, 60 * s - 26, "HP: " + rec.hp + "/" + rec.hpMax, t, b, st, sb);
  drawGradientText(210, 60 * s - 16, "MP: " + rec.mp + "/" + rec.mpMax, t, b, st, sb);
}
}  // namespace

void drawSlotPanels() {
  for (int s = 1; s <= 3; ++s) {
    SlotRecord rec = readSlotRecord(s);
    if (rec.empty) {
      drawEmptyPanel(s);
      state.slotNames[s - 1] = emptySlotMark;
    } else {
      drawUsedPanel(s, rec);
      // A slot that a sibling program filled since the last drawing can be
      // loaded again.
      state.slotNames[s - 1].clear();
    }
  }
}

void drawSlotScreen() {
  drawSlotPanels();
  for (int y = 0; y <= 19; ++y) drawLine(0, y, 319, y, 191 - y);
  drawBevelFrame(screenPage(), 0, 0, 319, 19, 31, 21, 11);
  for (int s = 1; s <= 3; ++s) drawBevelFrame(screenPage(), 0, 60 * s - 40, 319, 60 * s + 19, 31, 21, 11);
  drawGradientText(10, 5, "New Game", 31, 16, 15, 0);
}

void prepareSlotScreen() {
  drawSlotScreen();
  // The map loop always hands frameBuffer back allocated; a released one
  // here would be written through a null pointer.
  if (!state.frameBuffer) allocateFrameBuffer();
  copyPage(screenPage(), state.frameBuffer.get());
}
