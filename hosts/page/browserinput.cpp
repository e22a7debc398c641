/*
 * Turns browser key events and gamepad states into PC key presses and releases, and keeps the
 * page's own controls and frame timing. A key event is reduced to a physical code, then to a make
 * code and a character code; pad buttons and stick sides become keys of the same kind.
 * BrowserInput remembers what it has pressed, so that a release goes out only for something held
 * and everything can be let go at once. Page keys go another way: browserPageAction picks the
 * action, PageActions keeps the state and reports what changed. PagePacer spaces the frames.
 */
#include "hosts/page/browserinput.h"

#include <array>
#include <vector>

namespace {

// Several codes may share a make code, as Home and Numpad7 share 71, so a grey key can be told
// from its keypad twin only by its code.
struct CodeEntry {
  std::string_view code;
  uint8_t make;
};

// The physical keys of a PC keyboard by the browser's names.
constexpr CodeEntry codeTable[] = {
    {"Escape", 1},         {"Minus", 12},         {"Equal", 13},          {"Backspace", 14},
    {"Tab", 15},           {"BracketLeft", 26},   {"BracketRight", 27},   {"Enter", 28},
    {"NumpadEnter", 28},   {"ControlLeft", 29},   {"ControlRight", 29},   {"Semicolon", 39},
    {"Quote", 40},         {"Backquote", 41},     {"ShiftLeft", 42},      {"Backslash", 43},
    {"Comma", 51},         {"Period", 52},        {"Slash", 53},          {"ShiftRight", 54},
    {"NumpadMultiply", 55}, {"AltLeft", 56},      {"AltRight", 56},       {"Space", 57},
    {"CapsLock", 58},      {"NumLock", 69},       {"ScrollLock", 70},     {"Numpad7", 71},
    {"Home", 71},          {"Numpad8", 72},       {"ArrowUp", 72},        {"Numpad9", 73},
    {"PageUp", 73},        {"NumpadSubtract", 74}, {"Numpad4", 75},       {"ArrowLeft", 75},
    {"Numpad5", 76},       {"Numpad6", 77},       {"ArrowRight", 77},     {"NumpadAdd", 78},
    {"Numpad1", 79},       {"End", 79},           {"Numpad2", 80},        {"ArrowDown", 80},
    {"Numpad3", 81},       {"PageDown", 81},      {"Numpad0", 82},        {"Insert", 82},
    {"NumpadDecimal", 83}, {"Delete", 83},        {"F11", 87},            {"F12", 88},
};

// The grey keys beside the keypad: their buffer entries carry 0xE0.
bool isGreyKey(std::string_view code) {
  for (std::string_view g : {"Home", "ArrowUp", "PageUp", "ArrowLeft", "ArrowRight", "End",
                             "ArrowDown", "PageDown", "Insert", "Delete"})
    if (code == g) return true;
  return false;
}

// Ctrl, the Shifts and Alt, then the three lock keys.
bool isModifier(uint8_t make) {
  return make == 29 || make == 42 || make == 54 || make == 56 || make == 58 || make == 69 ||
         make == 70;
}

bool isFunctionKey(uint8_t make) { return (make >= 59 && make <= 68) || make == 87 || make == 88; }

constexpr uint8_t enterCode = 28, escCode = 1, upCode = 72, downCode = 80, leftCode = 75,
                  rightCode = 77;
// The window's stick thresholds (of 32767), so that it does not chatter.
constexpr double stickPush = 16000.0 / 32767, stickRest = 8000.0 / 32767;

struct PadKey {
  int button;  // Gamepad.buttons index
  uint8_t code, ascii;
};
// A source's number is its position here, so the table must not outgrow stickSource: padSource
// takes any number from there on as a stick side.
constexpr PadKey padKeys[] = {
    {padButton::up, upCode, 0xE0},     {padButton::down, downCode, 0xE0},
    {padButton::left, leftCode, 0xE0}, {padButton::right, rightCode, 0xE0},
    {padButton::a, enterCode, 13},     {padButton::start, enterCode, 13},
    {padButton::b, escCode, 27},       {padButton::back, escCode, 27},
};
// The stick's four directions count as sources after the buttons.
constexpr int stickSource = 32;
// The order must match pushed in pad(): -x, x, -y, y. The first number is the side, not a button.
constexpr PadKey stickKeys[] = {
    {0, leftCode, 0xE0}, {1, rightCode, 0xE0}, {2, upCode, 0xE0}, {3, downCode, 0xE0}};

// The key texts a US keyboard types with Shift and without, by key.
struct TextKey {
  std::string_view text, code;
};
// A shifted character gives the key it sits on: "!" gives Digit1, which browserMakeCode turns into
// 2.
constexpr TextKey textKeys[] = {
    {" ", "Space"},          {"-", "Minus"},         {"_", "Minus"},
    {"=", "Equal"},          {"+", "Equal"},         {"[", "BracketLeft"},
    {"{", "BracketLeft"},    {"]", "BracketRight"},  {"}", "BracketRight"},
    {";", "Semicolon"},      {":", "Semicolon"},     {"'", "Quote"},
    {"\"", "Quote"},         {"`", "Backquote"},     {"~", "Backquote"},
    {"\\", "Backslash"},    {"|", "Backslash"},     {",", "Comma"},
    {"<", "Comma"},          {".", "Period"},        {">", "Period"},
    {"/", "Slash"},          {"?", "Slash"},         {"!", "Digit1"},
    {"@", "Digit2"},         {"#", "Digit3"},        {"$", "Digit4"},
    {"%", "Digit5"},         {"^", "Digit6"},        {"&", "Digit7"},
    {"*", "Digit8"},         {"(", "Digit9"},        {")", "Digit0"},
    // Named keys: their code is their name, or the left one's; older
    // browsers' names too.
    {"Esc", "Escape"},       {"Up", "ArrowUp"},      {"Down", "ArrowDown"},
    {"Left", "ArrowLeft"},   {"Right", "ArrowRight"}, {"Del", "Delete"},
    {"Shift", "ShiftLeft"},  {"Control", "ControlLeft"}, {"Alt", "AltLeft"},
    {"Spacebar", "Space"},
};
constexpr std::string_view namedKeys[] = {
    "Enter",    "Escape",    "Backspace", "Tab",      "ArrowUp", "ArrowDown", "ArrowLeft",
    "ArrowRight", "Home",    "End",       "PageUp",   "PageDown", "Insert",   "Delete",
    "CapsLock", "NumLock",   "ScrollLock", "F1",      "F2",       "F3",       "F4",
    "F5",       "F6",        "F7",        "F8",       "F9",       "F10",      "F11",
    "F12",      "Pause",
};

// The code of an event, or of its key text when it has none.
std::string_view physicalCode(std::string_view code, std::string_view key) {
  // The result may be a view of the caller's own code, so it must not outlive that string.
  return code.empty() || code == "Unidentified" ? browserCodeOfKey(key) : code;
}

}  // namespace

// Empty when the text names no known key; browserMakeCode then gives 0 and the event is refused.
std::string_view browserCodeOfKey(std::string_view key) {
  static constexpr std::string_view letters[26] = {"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG",
                                          "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN",
                                          "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU",
                                          "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
  static constexpr std::string_view digits[10] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                         "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '0' && c <= '9') return digits[c - '0'];
  }
  for (const auto& t : textKeys)
    if (t.text == key) return t.code;
  // Returns the table's view, not key, so the result outlives the caller's string.
  for (std::string_view n : namedKeys)
    if (n == key) return n;
  return {};
}

uint8_t browserMakeCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    // Make codes follow the keyboard's rows, not the alphabet: Q, W and E are 16, 17 and 18.
    static constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return letters[code[3] - 'A'];
  }
  // The digit row ends with 0: Digit1 is 2, Digit9 is 10, Digit0 is 11.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<uint8_t>(code[5] == '0' ? 11 : 2 + (code[5] - '1'));
  // F1 to F9 run from 59 to 67; F11 and F12 do not continue the row and come from codeTable.
  if (code.size() == 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9')
    return static_cast<uint8_t>(59 + (code[1] - '1'));
  if (code == "F10") return 68;
  for (const auto& e : codeTable)
    if (e.code == code) return e.make;
  return 0;
}

// Works from the key text, in which Shift and the layout have already had their effect; 0 means no
// character.
uint8_t browserCharacterCode(std::string_view code, std::string_view key) {
  if (key == "Enter") return 13;
  if (key == "Escape") return 27;
  if (key == "Backspace") return 8;
  if (key == "Tab") return 9;
  // Longer texts are key names such as "ArrowUp", or characters outside ASCII, which take several
  // bytes in UTF-8.
  if (key.size() != 1) return 0;
  auto c = static_cast<unsigned char>(key[0]);
  if (c < 32 || c > 126) return 0;
  // The keypad gives characters only for its digits (Num Lock on), as the
  // window's keypad does.
  if (code.substr(0, 6) == "Numpad" && !(c >= '0' && c <= '9')) return 0;
  return c;
}

bool BrowserInput::key(bool down, std::string_view eventCode, std::string_view keyText, int mods,
                       HostKeys& q) {
  std::string_view code = physicalCode(eventCode, keyText);
  uint8_t make = browserMakeCode(code);
  // Refused before held_ is touched, so neither press nor release of these keys reaches the game;
  // 15 is Tab.
  if (make == 0 || isFunctionKey(make) || make == 15) return false;
  // Comes before the test of mods: a key pressed alone but let go with Ctrl down must still be
  // released, or it would stay down for the game.
  if (!down) {
    // A key let go is the game's if it went down as the game's.
    if (held_.erase(make) == 0) return false;
    q.release(make);
    return !isModifier(make);
  }
  bool modifier = isModifier(make);
  // Shift is not in the mask, since shifted characters are the game's.
  if (!modifier && (mods & (browserMods::ctrl | browserMods::alt | browserMods::meta))) return false;
  held_.insert(make);
  uint8_t ascii = browserCharacterCode(code, keyText);
  // ArrowUp gives 72 with 0xE0, while Numpad8 without Num Lock gives 72 with 0.
  if (ascii == 0 && isGreyKey(code)) ascii = 0xE0;
  // Shift states make no buffer entry.
  q.press(make, ascii, !modifier);
  // The modifiers stay the browser's too (its shortcuts need them).
  return !modifier;
}

void BrowserInput::padSource(int index, int source, bool now, HostKeys& q) {
  // A source not seen before starts as not held, so its first push counts as a change.
  bool& held = pad_[{index, source}];
  if (held == now) return;
  held = now;
  const PadKey& k = source >= stickSource ? stickKeys[source - stickSource] : padKeys[source];
  if (now) q.press(k.code, k.ascii);
  else q.release(k.code);
}

void BrowserInput::pad(int index, uint32_t buttons, double x, double y, HostKeys& q) {
  for (int s = 0; s < static_cast<int>(std::size(padKeys)); ++s)
    padSource(index, s, ((buttons >> padKeys[s].button) & 1) != 0, q);
  // Each side of each axis, with the window's hysteresis.
  const double pushed[4] = {-x, x, -y, y};
  for (int side = 0; side < 4; ++side) {
    // A side goes down above about 0.49 and up again at about 0.24 or less: a stick at 0.4 stays
    // held after a push to 0.6, but does not press from rest.
    bool held = pad_[{index, stickSource + side}];
    padSource(index, stickSource + side, held ? pushed[side] > stickRest : pushed[side] > stickPush, q);
  }
}

void BrowserInput::padGone(int index, HostKeys& q) {
  // No buttons and a centred stick release whatever the pad held; this must come before its
  // entries are erased.
  pad(index, 0, 0, 0, q);
  for (auto it = pad_.begin(); it != pad_.end();) {
    if (it->first.first == index) it = pad_.erase(it);
    else ++it;
  }
}

void BrowserInput::releaseAll(HostKeys& q) {
  for (uint8_t make : held_) q.release(make);
  held_.clear();
  // The indexes are collected first because padGone erases from pad_, which must not happen while
  // it is being walked.
  std::vector<int> pads;
  for (const auto& [source, held] : pad_)
    if (pads.empty() || pads.back() != source.first) pads.push_back(source.first);
  for (int index : pads) padGone(index, q);
}

PageAction browserPageAction(std::string_view code, std::string_view key) {
  code = physicalCode(code, key);
  if (code == "F1") return PageAction::help;
  if (code == "F9" || code == "Pause") return PageAction::pause;
  if (code == "F10") return PageAction::fastForward;
  if (code == "F12") return PageAction::screenshot;
  return PageAction::none;
}

// Fast forward lasts as long as its key is down, while pause flips at each fresh press. Help
// changes nothing here and gives an empty effect.
PageActions::Effect PageActions::key(PageAction action, bool down, bool repeat) {
  Effect e;
  if (action == PageAction::fastForward) {
    // Auto-repeat sends further downs with the state unchanged, and these report nothing.
    if (down != fastForwarding_) {
      fastForwarding_ = down;
      e.repace = e.signs = true;
    }
    return e;
  }
  if (!down || repeat) return e;
  if (action == PageAction::pause) {
    pausedByKey_ = !pausedByKey_;
    e.signs = true;
  } else if (action == PageAction::screenshot) {
    e.screenshot = true;
  }
  return e;
}

PageActions::Effect PageActions::visibility(bool hidden) {
  // A hidden page also ends fast forward, as the key's release may go elsewhere.
  Effect e = hidden ? focusLost() : Effect{};
  if (hidden != hidden_) {
    hidden_ = hidden;
    e.signs = true;
  }
  return e;
}

PageActions::Effect PageActions::focusLost() {
  Effect e;
  if (fastForwarding_) {
    fastForwarding_ = false;
    e.repace = e.signs = true;
  }
  return e;
}

void PagePacer::restart(uint64_t frame, double now) {
  start_ = now;
  frameBase_ = frame;
}

// Times are in milliseconds. speed must not be 0, and frame must not be below the base, as the
// unsigned difference would wrap.
double PagePacer::wait(uint64_t frame, int speed, double now) {
  // Counted from the base, so rounding does not add up: at speed 1, frame 7 after the base is due
  // at 100 ms, at speed 2 at 50 ms. A change of speed needs a restart, since the new speed would
  // be applied to frames already shown.
  double due = start_ + static_cast<double>(frame - frameBase_) * 1000.0 / (70.0 * speed);
  // A delay of up to 100 ms is caught up by frames without a wait; after a longer one the count
  // starts afresh, so no long burst follows.
  if (now > due + 100) {
    restart(frame, now);
    return 0;
  }
  return due > now ? due - now : 0;
}
