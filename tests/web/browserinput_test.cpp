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
    // A phone's keyboard sends the key's text and no physical code (or
    // "Unidentified"): the key that types it on a US keyboard.
    {"EnterWithoutCode", "", "Enter", 0, true, 28, "\r"},
    {"EscWithoutCode", "", "Escape", 0, true, 1, "\x1b"},
    {"LetterWithoutCode", "", "y", 0, true, 21, "y"},
    {"CapitalWithoutCode", "", "N", shift, true, 49, "N"},
    {"DigitWithoutCode", "", "7", 0, true, 8, "7"},
    {"PunctuationWithoutCode", "", "?", shift, true, 53, "?"},
    {"SpaceWithoutCode", "", " ", 0, true, 57, " "},
    {"BackspaceWithoutCode", "", "Backspace", 0, true, 14, "\b"},
    {"ArrowWithoutCode", "", "ArrowDown", 0, true, 80, std::string("\0P", 2)},
    {"OlderBrowsersArrowName", "", "Left", 0, true, 75, std::string("\0K", 2)},
    {"UnidentifiedCodeByItsKey", "Unidentified", "n", 0, true, 49, "n"},
    {"ComposingKeyIsNone", "", "Unidentified", 0, false, 0, ""},
    {"ProcessKeyIsNone", "", "Process", 0, false, 0, ""},
    {"FunctionKeyWithoutCodeIsTheBrowsers", "", "F5", 0, false, 0, ""},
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

TEST(Keys, EveryTextAKeyTypesHasThatKeysCode) {
  // Unshifted and shifted, every printable character finds the key whose
  // code types it again.
  for (int c = 32; c < 127; ++c) {
    std::string text(1, static_cast<char>(c));
    std::string_view code = browserCodeOfKey(text);
    EXPECT_NE(browserMakeCode(code), 0) << text;
    EXPECT_EQ(browserCharacterCode(code, text), c) << text;
  }
  EXPECT_EQ(browserCodeOfKey("\xc3\xa9"), "");
  EXPECT_EQ(browserCodeOfKey(""), "");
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

struct ActionCase {
  const char* code;
  const char* key;
  PageAction action;
};

TEST(PageKeys, AreTheWindowsByCodeOrWithoutOneByKey) {
  const ActionCase cases[] = {
      {"F1", "F1", PageAction::help},          {"F9", "F9", PageAction::pause},
      {"Pause", "Pause", PageAction::pause},   {"F10", "F10", PageAction::fastForward},
      {"F12", "F12", PageAction::screenshot},  {"", "F12", PageAction::screenshot},
      {"Unidentified", "F9", PageAction::pause}, {"F11", "F11", PageAction::none},
      {"KeyP", "p", PageAction::none},         {"Enter", "Enter", PageAction::none},
  };
  for (const auto& c : cases) EXPECT_EQ(browserPageAction(c.code, c.key), c.action) << c.code << " " << c.key;
}

TEST(PageKeys, NoneOfThemReachesThePc) {
  PagePc pc;
  pc.setKeyboardPort(0);
  for (const char* code : {"F1", "F9", "F10", "F12"}) {
    EXPECT_FALSE(pc.input.key(true, code, code, 0, pc.keys)) << code;
    EXPECT_FALSE(pc.input.key(false, code, code, 0, pc.keys)) << code;
  }
  EXPECT_EQ(pc.readKeyboardPort(), 0);
  EXPECT_EQ(pc.pollKey(), "");
}

TEST(PageActionsTest, F9PausesUntilPressedAgainAndItsRepeatsAndReleaseDoNothing) {
  PageActions a;
  EXPECT_FALSE(a.paused());
  EXPECT_TRUE(a.key(PageAction::pause, true, false).signs);
  EXPECT_TRUE(a.paused());
  EXPECT_FALSE(a.key(PageAction::pause, true, true).signs);
  EXPECT_FALSE(a.key(PageAction::pause, false, false).signs);
  EXPECT_TRUE(a.paused());
  a.key(PageAction::pause, true, false);
  EXPECT_FALSE(a.paused());
}

TEST(PageActionsTest, F10FastForwardsWhileHeldAndOnlyThen) {
  PageActions a;
  EXPECT_EQ(a.speed(), 1);
  PageActions::Effect e = a.key(PageAction::fastForward, true, false);
  EXPECT_TRUE(e.repace);
  EXPECT_EQ(a.speed(), PageActions::fastForward);
  EXPECT_FALSE(a.key(PageAction::fastForward, true, true).repace);  // a repeat: still held
  EXPECT_TRUE(a.key(PageAction::fastForward, false, false).repace);
  EXPECT_EQ(a.speed(), 1);
  // The page losing the focus sees no release: it lets go itself.
  a.key(PageAction::fastForward, true, false);
  EXPECT_TRUE(a.focusLost().repace);
  EXPECT_EQ(a.speed(), 1);
  EXPECT_FALSE(a.focusLost().repace);
}

TEST(PageActionsTest, F12AsksForOneScreenshotAPress) {
  PageActions a;
  EXPECT_TRUE(a.key(PageAction::screenshot, true, false).screenshot);
  EXPECT_FALSE(a.key(PageAction::screenshot, true, true).screenshot);
  EXPECT_FALSE(a.key(PageAction::screenshot, false, false).screenshot);
  EXPECT_FALSE(a.key(PageAction::help, true, false).screenshot);
}

TEST(PageActionsTest, AHiddenPageStandsStillAndGoesOnAsItWasWhenShown) {
  PageActions a;
  a.key(PageAction::fastForward, true, false);
  PageActions::Effect e = a.visibility(true);
  EXPECT_TRUE(a.paused());
  EXPECT_TRUE(e.signs && e.repace);
  EXPECT_EQ(a.speed(), 1);
  a.visibility(false);
  EXPECT_FALSE(a.paused());
  // Paused by the key, it stays paused when shown again.
  a.key(PageAction::pause, true, false);
  a.visibility(true);
  a.visibility(false);
  EXPECT_TRUE(a.paused());
  EXPECT_TRUE(a.pausedByKey());
}

TEST(PagePacerTest, FramesAreDueSeventyASecondOrFastForwardTimesThat) {
  PagePacer p;
  p.restart(100, 5000);
  EXPECT_DOUBLE_EQ(p.wait(107, 1, 5000), 100);
  EXPECT_DOUBLE_EQ(p.wait(107, 1, 5060), 40);
  EXPECT_DOUBLE_EQ(p.wait(107, 1, 5150), 0);  // late, not far behind: no wait
  p.restart(100, 5000);
  EXPECT_DOUBLE_EQ(p.wait(156, PageActions::fastForward, 5000), 100);
}

TEST(PagePacerTest, FarBehindItCountsAnewFromNow) {
  PagePacer p;
  p.restart(0, 0);
  // A hidden tab's slowed timer: frame 1 comes half a second late.
  EXPECT_DOUBLE_EQ(p.wait(1, 1, 500), 0);
  // The next frame is due 1/70 s after it, not raced after.
  EXPECT_DOUBLE_EQ(p.wait(8, 1, 500), 100);
}

}  // namespace
