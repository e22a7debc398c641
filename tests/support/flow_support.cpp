/*
 * Paints the expected screens pixel by pixel, looks up events in traces, and hooks test machines
 * to the frame count. A page is 320 x 200 with one byte a pixel; refTitle, refSlotScreen and
 * refIntroPrompt build theirs from text, bevels and boxes, which all end in plot, so whatever is
 * drawn later covers what was there. firstDifference then compares such a page with a real screen.
 * The trace look-ups split each line at its first blank into frame number and event.
 */
#include "tests/support/flow_support.h"

#include <algorithm>
#include <sstream>

#include "gfx/console.h"
#include "gfx/text.h"
#include "os/files/gamefiles.h"
#include "pc/romfont.h"
#include "rt/state.h"

namespace {
// Points off the page are dropped, so callers may draw over the edge without wrapping into the
// next row.
void plot(RefPage& page, int x, int y, int colour) {
  if (x < 0 || x > 319 || y < 0 || y > 199) return;
  page[y * 320 + x] = static_cast<uint8_t>(colour & 0xFF);
}

// Both ends are included; x1 > x2 draws nothing.
void hrun(RefPage& page, int x1, int x2, int y, int colour) {
  for (int x = x1; x <= x2; ++x) plot(page, x, y, colour);
}

void vrun(RefPage& page, int x, int y1, int y2, int colour) {
  for (int y = y1; y <= y2; ++y) plot(page, x, y, colour);
}

void plainText(RefPage& page, int x, int y, const std::string& text) {
  refText(page, x, y, text, 31, 16, 15, 0);
}
}  // namespace

RefPage blankPage() { return RefPage(64000, 0); }

void refText(RefPage& page, int x, int y, const std::string& text, int top, int bottom,
             int shadowTop, int shadowBottom) {
  // A pixel's shadow lies one right and one down, often on another pixel of the same letter.
  // Drawing all letters in the second pass keeps them on top.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Through unsigned char, or a byte above 127 could turn negative and pass the range check
      // below.
      unsigned code = static_cast<unsigned char>(text[k]);
      if (code > 127) continue;  // outside the ROM table: only advances
      const uint8_t* glyph = romFont8x8 + 8 * code;
      for (int j = 0; j < 8; ++j) {
        for (int col = 0; col < 7; ++col) {  // bit 7 - col; bit 0 never drawn
          if (!(glyph[j] & (0x80 >> col))) continue;
          // The row colour runs from top at j = 0 to bottom at j = 7, rounded down: for 31 to 16,
          // row 3 gives (3 * 16 + 4 * 31) / 7 = 24.
          int px = x + 8 * static_cast<int>(k) + 1 + col;
          if (pass == 0)
            plot(page, px + 1, y + j + 1, (j * shadowBottom + (7 - j) * shadowTop) / 7);
          else
            plot(page, px, y + j, (j * bottom + (7 - j) * top) / 7);
        }
      }
    }
  }
}

// The outer ring has c1 at the top and left and c3 at the right and bottom, the inner ring the
// reverse, with c2 between. The run ends are set so that different colours do not overlap, which
// decides who owns each corner: the outer top right is c1, the outer bottom left c3.
void refBevel(RefPage& page, int x1, int y1, int x2, int y2, int c1, int c2, int c3) {
  hrun(page, x1, x2, y1, c1);
  vrun(page, x1, y1 + 1, y2 - 1, c1);
  vrun(page, x2, y1 + 1, y2 - 1, c3);
  hrun(page, x1, x2, y2, c3);
  hrun(page, x1 + 1, x2 - 1, y1 + 1, c2);
  hrun(page, x1 + 1, x2 - 1, y2 - 1, c2);
  vrun(page, x1 + 1, y1 + 1, y2 - 1, c2);
  vrun(page, x2 - 1, y1 + 1, y2 - 1, c2);
  hrun(page, x1 + 3, x2 - 3, y1 + 2, c3);
  vrun(page, x1 + 2, y1 + 2, y2 - 3, c3);
  vrun(page, x2 - 2, y1 + 2, y2 - 2, c1);
  hrun(page, x1 + 2, x2 - 2, y2 - 2, c1);
}

void refBox(RefPage& page, int x1, int y1, int x2, int y2, int colour) {
  hrun(page, x1, x2, y1, colour);
  hrun(page, x1, x2, y2, colour);
  vrun(page, x1, y1, y2, colour);
  vrun(page, x2, y1, y2, colour);
}

RefPage pictureOf(const std::string& dir, const std::string& rel) {
  Bytes file = readFile(dir + "/" + rel);
  RefPage page = blankPage();
  // The data starts after a 7-byte header. A short or missing file leaves the remaining pixels 0.
  for (std::size_t i = 0; i < 64000 && 7 + i < file.size(); ++i) page[i] = file[7 + i];
  return page;
}

RefPage refTitle(const RefPage& picture, bool beginHighlighted, bool quitHighlighted) {
  RefPage page = picture;
  auto entry = [&](int x, int y, const char* text, bool hi) {
    // A highlighted entry uses the plain colours raised by 32; "View Credits" has its own and no
    // highlighted form.
    if (hi)
      refText(page, x, y, text, 63, 48, 47, 32);
    else
      plainText(page, x, y, text);
  };
  entry(139, 150, "Begin", beginHighlighted);
  refText(page, 111, 160, "View Credits", 21, 6, 15, 0);
  entry(143, 170, "Quit", quitHighlighted);
  return page;
}

RefPage refSlotScreen(const std::array<RefSlot, 3>& slots, int selectedBox) {
  RefPage page = blankPage();
  for (int s = 1; s <= 3; ++s) {
    const RefSlot& slot = slots[s - 1];
    // Panels start at rows 20, 80 and 140 and are 60 rows high, so the third ends at row 199.
    int top = 60 * s - 40;
    for (int k = 0; k < 60; ++k) {
      // Empty panels: two rows of each shade from 191; used: from 32P + 31.
      int colour = slot.empty ? 191 - k / 2 : 32 * slot.panel + 31 - k / 2;
      hrun(page, 0, 319, top + k, colour);
    }
    if (slot.empty) {
      plainText(page, 139, 60 * s - 14, "Empty");
    } else {
      int t = 32 * slot.face + 31, b = 32 * slot.face + 16;
      int st = 32 * slot.shadow + 15, sb = 32 * slot.shadow;
      refText(page, 10, 60 * s - 36, slot.name, t, b, st, sb);
      refText(page, 210, 60 * s - 36, slot.level, t, b, st, sb);
      refText(page, 210, 60 * s - 26, slot.hp, t, b, st, sb);
      refText(page, 210, 60 * s - 16, slot.mp, t, b, st, sb);
    }
  }
  for (int y = 0; y < 20; ++y) hrun(page, 0, 319, y, 191 - y);
  refBevel(page, 0, 0, 319, 19, 31, 21, 11);
  for (int s = 1; s <= 3; ++s) refBevel(page, 0, 60 * s - 40, 319, 60 * s + 19, 31, 21, 11);
  plainText(page, 10, 5, "New Game");
  // The box covers exactly the middle ring of the bevel around the chosen bar, so it has to come
  // after the bevels. The default of -1 draws none.
  if (selectedBox == 0) refBox(page, 1, 1, 318, 18, 53);
  if (selectedBox >= 1) refBox(page, 1, 60 * selectedBox - 39, 318, 60 * selectedBox + 18, 53);
  return page;
}

RefPage refIntroPrompt() {
  RefPage page = blankPage();
  plainText(page, 87, 95, "View intro (y/n) ?");
  return page;
}

std::string firstDifference(const Bytes& got, const RefPage& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
  // An index gives its place back by division: 643 is pixel (3, 2).
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): " +
             std::to_string(got[i]) + " != " + std::to_string(want[i]);
  return "";
}

std::vector<uint64_t> framesOf(const std::string& trace, const std::string& prefix) {
  std::vector<uint64_t> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    if (line.compare(space + 1, prefix.size(), prefix) == 0)
      frames.push_back(std::stoull(line.substr(0, space)));
  }
  return frames;
}

std::vector<std::string> argsOf(const std::string& trace, const std::string& event) {
  std::vector<std::string> args;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string rest = line.substr(space + 1);
    // The whole event name must match here. An event without arguments adds an empty string, so
    // the result still has one entry for each occurrence.
    if (rest == event) args.emplace_back();
    else if (rest.compare(0, event.size() + 1, event + " ") == 0) args.push_back(rest.substr(event.size() + 1));
  }
  return args;
}

Bytes paletteOf(const std::string& dir) {
  Bytes file = readFile(dir + "/palettes/rpg.pal");
  Bytes dac(768, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      // Entries in the file are 4 bytes apart but 3 in the result, dropping the fourth: the last
      // component of colour 2 moves from offset 17 to dac[8].
      std::size_t at = 7 + 4 * i + c;
      if (at < file.size()) dac[3 * i + c] = file[at];
    }
  return dac;
}

std::string keyEvent(const std::string& key) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "key \"";
  // As unsigned char the shift gives 0 to 15, a valid index into hex. A key of bytes 0 and 'H'
  // becomes key "\x00H".
  for (unsigned char c : key) {
    if (c < 32 || c > 126) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void FlowMachine::onFrame() {
  // The pixels are copied, because the screen changes again after this frame.
  if (std::find(snapshotFrames.begin(), snapshotFrames.end(), frame()) != snapshotFrames.end())
    snapshots[frame()] = Bytes(screen(), screen() + 64000);
}

void KeyTimingMachine::onFrame() {
  auto it = atFrame.find(frame());
  if (it != atFrame.end()) typeKey(it->second.ascii, it->second.scan);
}

void KeyTimingMachine::onEmptyKeyPoll() {
  emptyPollFrames.push_back(frame());
  // The poll is recorded first, so poll n takes entry n - 1. Ending the run here keeps a program
  // that waits for more keys from polling forever.
  if (emptyPollFrames.size() > atEmptyPoll.size()) throw ProgramExit{42};
  const Key& k = atEmptyPoll[emptyPollFrames.size() - 1];
  typeKey(k.ascii, k.scan);
}

void FlowUnitTest::SetUp() {
  setMachine(&m);
  resetProgramState();
  setGameDirectory(dir.path());
  allocateFrameBuffer();
}

void FlowUnitTest::TearDown() { resetProgramState(); }
