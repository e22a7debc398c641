// Test support for the game flow: deliberately simple reference pictures of
// the title, the slot screen and the intro prompt, and trace look-ups.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "tests/support/gamedir.h"

using RefPage = std::vector<uint8_t>;  // 64000 palette indices

RefPage blankPage();
// Gradient text the long way: every shadow pixel first, then every letter
// pixel over them; colours by the row formula, low byte only.
void refText(RefPage& page, int x, int y, const std::string& text, int top, int bottom,
             int shadowTop, int shadowBottom);
// Three rings of one pixel, by the table of runs.
void refBevel(RefPage& page, int x1, int y1, int x2, int y2, int c1, int c2, int c3);
// The outline of a rectangle on the page.
void refBox(RefPage& page, int x1, int y1, int x2, int y2, int colour);

// The data part of an image file in dir (first 64000 bytes).
RefPage pictureOf(const std::string& dir, const std::string& rel);

// The title: picture, "Begin", "View Credits", "Quit" in their colours.
RefPage refTitle(const RefPage& picture, bool beginHighlighted, bool quitHighlighted);

// A slot as the slot screen should show it; texts exactly as drawn.
struct RefSlot {
  bool empty = true;
  int panel = 0, face = 0, shadow = 0;
  std::string name, level, hp, mp;  // "Aldo", "Level: 7 ", "HP: ..", "MP: .."
};
// The slot screen; selectedBox 0..3 draws that selection box in colour 53.
RefPage refSlotScreen(const std::array<RefSlot, 3>& slots, int selectedBox = -1);

// A black screen with "View intro (y/n) ?" at (87, 95).
RefPage refIntroPrompt();

// "" when equal, else where and how the first pixel differs.
std::string firstDifference(const Bytes& got, const RefPage& want);

// Frames of the trace lines whose "EVENT ARGS" start with prefix.
std::vector<uint64_t> framesOf(const std::string& trace, const std::string& prefix);
// The arguments of every trace line of the event, in order.
std::vector<std::string> argsOf(const std::string& trace, const std::string& event);
// The palette data of dir's "palettes/rpg.pal" as 768 DAC bytes.
Bytes paletteOf(const std::string& dir);

// The trace text of a key's poll result, e.g. keyEvent("\r") = key "\x0D".
std::string keyEvent(const std::string& key);

// A machine for unit tests of the flow: fixed clock, console kept, and a
// copy of the screen at every frame the test asks for.
class FlowMachine : public BareMachine {
 public:
  std::vector<uint64_t> snapshotFrames;            // frames to keep the screen of
  std::map<uint64_t, Bytes> snapshots;             // frame -> screen

 protected:
  void onFrame() override;
};

// A bare machine that types keys at given frames (inside fades and
// transitions, where no script step can) and one key at each empty key poll;
// the first empty poll beyond its list ends the run with status 42.
class KeyTimingMachine : public BareMachine {
 public:
  struct Key {
    uint8_t ascii, scan;
  };
  std::map<uint64_t, Key> atFrame;
  std::vector<Key> atEmptyPoll;
  std::vector<uint64_t> emptyPollFrames;  // the frame of every empty poll

 protected:
  void onFrame() override;
  void onEmptyKeyPoll() override;
};

// Each test gets a clean program on a FlowMachine, with frameBuffer
// allocated and an empty game directory.
class FlowUnitTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  FlowMachine m;
  TempDir dir;
};
