// The browser's keys and gamepads as the PC's keyboard: what the game reads
// from its buffer and its port for each event the page hands over, and which
// events stay the browser's.
#include <gtest/gtest.h>

#include <string>

#include "hosts/bare_machine.h"
#include "hosts/input/hostkeys.h"
#include "hosts/page/browserinput.h"

namespace {

// A PC fed by host keys at its hooks, as the page's host feeds it.
class PagePc : public BareMachine {
 public:
  HostKeys keys;
  BrowserInput input;
  void onEmptyKeyPoll() override { keys.emptyPoll(*this); }
  void onPortRead() override { keys.portRead(*this); }
};

struct KeyCase {
  const char* name;
  const char* code;
  const char* key;
  int mods;
  bool used;     // the game's, kept from the browser
  uint8_t port;  // what the port shows after the press (0: no change)
  std::string text;  // what a key poll gives then
};

using namespace browserMods;
const KeyCase keyCases[] = {
    {"Letter", "KeyA", "a", 0, true, 30, "a"},
    {"ShiftedLetter", "KeyA", "A", shift, true, 30, "A"},
    {"GreyArrow", "ArrowUp", "ArrowUp", 0, true, 72, std::string("\0H", 2)},
    {"KeypadArrow", "Numpad4", "ArrowLeft", 0, true, 75, std::string("\0K", 2)},
    {"KeypadDigitWithNumLock", "Numpad8", "8", 0, true, 72, "8"},
    {"KeypadPlusHasNoCharacter", "NumpadAdd", "+", 0, true, 78, std::string("\0N", 2)},
    {"Enter", "Enter", "Enter", 0, true, 28, "\r"},
    {"KeypadEnter", "NumpadEnter", "Enter", 0, true, 28, "\r"},
    {"Esc", "Escape", "Escape", 0, true, 1, "\x1b"},
    {"Space", "Space", " ", 0, true, 57, " "},
    {"Backspace", "Backspace", "Backspace", 0, true, 14, "\b"},
    {"ShiftedDigit", "Digit1", "!", shift, true, 2, "!"},
    {"OtherLayoutsCharacter", "Semicolon", "\xc3\xb6", 0, true, 39, std::string("\0'", 2)},
    {"ShiftShowsButTypesNothing", "ShiftLeft", "Shift", shift, false, 42, ""},
    {"FunctionKeyIsTheBrowsers", "F5", "F5", 0, false, 0, ""},
    {"TabIsTheBrowsers", "Tab", "Tab", 0, false, 0, ""},
    {"CtrlShortcutIsTheBrowsers", "KeyR", "r", ctrl, false, 0, ""},
    {"AltShortcutIsTheBrowsers", "ArrowLeft", "ArrowLeft", alt, false, 0, ""},
    {"MetaShortcutIsTheBrowsers", "KeyW", "w", meta, false, 0, ""},
    {"KeyThePcLacks", "IntlYen", "\xc2\xa5", 0, false, 0, ""},
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, ReachTheBufferAndThePortAsTheWindowGivesThem) {
  const KeyCase& c = GetParam();
  PagePc pc;
  pc.setKeyboardPort(0);
  EXPECT_EQ(pc.input.key(true, c.code, c.key, c.mods, pc.keys), c.used);
  EXPECT_EQ(pc.readKeyboardPort(), c.port);
  EXPECT_EQ(pc.pollKey(), c.text);
  // Let go: the release code for a key that showed, nothing for the others.
  EXPECT_EQ(pc.input.key(false, c.code, c.key, 0, pc.keys), c.used);
  EXPECT_EQ(pc.readKeyboardPort(), c.port ? c.port | 0x80 : 0);
}

INSTANTIATE_TEST_SUITE_P(Page, Keys, testing::ValuesIn(keyCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Keys, MakeCodesOfEveryLetterAndDigitRow) {
  // Set 1 on a US keyboard: the rows of Q, A and Z, and 1 to 0.
  EXPECT_EQ(browserMakeCode("KeyQ"), 16);
  EXPECT_EQ(browserMakeCode("KeyP"), 25);
  EXPECT_EQ(browserMakeCode("KeyL"), 38);
  EXPECT_EQ(browserMakeCode("KeyZ"), 44);
  EXPECT_EQ(browserMakeCode("KeyM"), 50);
  EXPECT_EQ(browserMakeCode("Digit1"), 2);
  EXPECT_EQ(browserMakeCode("Digit0"), 11);
  EXPECT_EQ(browserMakeCode("F10"), 68);
  EXPECT_EQ(browserMakeCode("Key"), 0);
  EXPECT_EQ(browserMakeCode("KeyAB"), 0);
}

TEST(Keys, AKeyHeldThroughAFocusLossIsLetGo) {
  PagePc pc;
  pc.input.key(true, "ArrowRight", "ArrowRight", 0, pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), 77);
  pc.input.releaseAll(pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), 77 | 0x80);
  // Its own key up, when the page sees it after all, changes nothing.
  EXPECT_FALSE(pc.input.key(false, "ArrowRight", "ArrowRight", 0, pc.keys));
}

struct PadCase {
  const char* name;
  int button;
  uint8_t code;
  std::string text;
};

const PadCase padCases[] = {
    {"DpadUp", padButton::up, 72, std::string("\0H", 2)},
    {"DpadDown", padButton::down, 80, std::string("\0P", 2)},
    {"DpadLeft", padButton::left, 75, std::string("\0K", 2)},
    {"DpadRight", padButton::right, 77, std::string("\0M", 2)},
    {"A", padButton::a, 28, "\r"},
    {"Start", padButton::start, 28, "\r"},
    {"B", padButton::b, 1, "\x1b"},
    {"Back", padButton::back, 1, "\x1b"},
};

class PadButtons : public testing::TestWithParam<PadCase> {};

TEST_P(PadButtons, AreTheWindowsKeys) {
  const PadCase& c = GetParam();
  PagePc pc;
  pc.input.pad(0, 1u << c.button, 0, 0, pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), c.code);
  EXPECT_EQ(pc.pollKey(), c.text);
  // Polled again unchanged: no second press.
  pc.input.pad(0, 1u << c.button, 0, 0, pc.keys);
  EXPECT_EQ(pc.pollKey(), "");
  pc.input.pad(0, 0, 0, 0, pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), c.code | 0x80);
}

INSTANTIATE_TEST_SUITE_P(Page, PadButtons, testing::ValuesIn(padCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PadStick, PushesPastHalfWayAndLetsGoBelowAQuarter) {
  PagePc pc;
  pc.setKeyboardPort(0);
  struct Step {
    double x, y;
    uint8_t port;
  };
  // Left, held while it comes back part of the way, then let go; down.
  const Step steps[] = {{-0.4, 0, 0},       {-0.6, 0, 75},        {-0.3, 0, 75},
                        {-0.2, 0, 75 | 0x80}, {0, 0.55, 80},      {0, 0.1, 80 | 0x80}};
  for (const Step& s : steps) {
    pc.input.pad(1, 0, s.x, s.y, pc.keys);
    EXPECT_EQ(pc.readKeyboardPort(), s.port) << s.x << ", " << s.y;
  }
}

TEST(PadStick, AGonePadLetsGoOfWhatItHeld) {
  PagePc pc;
  pc.input.pad(2, 1u << padButton::a, 0.9, 0, pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), 77);  // the latest change shows
  pc.input.padGone(2, pc.keys);
  uint8_t after = pc.readKeyboardPort();
  EXPECT_TRUE(after == (28 | 0x80) || after == (77 | 0x80)) << int(after);
  // Both were let go: a new press of either shows as a change again.
  pc.input.pad(2, 0, 0.9, 0, pc.keys);
  EXPECT_EQ(pc.readKeyboardPort(), 77);
}

}  // namespace
