// The browser's keyboard and gamepads as the PC's keyboard, the window's
// way: a KeyboardEvent's physical key (its code, "KeyA", "ArrowUp") gives
// the make code, its key text ("a", "Enter") the character code, and the
// standard gamepad layout the window's controller mapping. A key without a
// physical code (a phone's keyboard sends "Enter" and no code) is the key
// that types its text on a US keyboard. The page's own keys are the
// window's (F9, F10, F12) and what they hold, its pause and fast-forward.
// Nothing here needs a browser; the page hands the events over.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "hosts/input/hostkeys.h"

// The modifier keys held with a key event (KeyboardEvent's flags).
namespace browserMods {
constexpr int shift = 1, ctrl = 2, alt = 4, meta = 8;
constexpr int repeat = 16;  // not a modifier: the key's typematic repeat
}

// The physical key that gives a key text on a US keyboard ("a" and "A"
// "KeyA", "Enter" "Enter", "?" "Slash"), for a key event without its code;
// empty for a text no key gives.
std::string_view browserCodeOfKey(std::string_view key);

// Set-1 make code of a physical key; 0 for a key the PC lacks.
uint8_t browserMakeCode(std::string_view code);
// The character code the BIOS gives the key, from the browser's key text
// (layout, Shift and Caps Lock already applied); 0 for none.
uint8_t browserCharacterCode(std::string_view code, std::string_view key);

// The standard gamepad layout's buttons (Gamepad.buttons indexes).
namespace padButton {
constexpr int a = 0, b = 1, back = 8, start = 9, up = 12, down = 13, left = 14, right = 15;
}

class BrowserInput {
 public:
  // A key went down (repeats included) or up. True when the key is the
  // game's: the page then keeps it from the browser. Function keys, Tab and
  // keys pressed with Ctrl, Alt or Meta stay the browser's (Shift, Ctrl and
  // Alt themselves still show on the port, as in the window). An empty or
  // "Unidentified" code is the key's by its text (browserCodeOfKey).
  bool key(bool down, std::string_view code, std::string_view key, int mods, HostKeys& q);
  // One gamepad's state as the page polled it: pressed buttons as bits of
  // their indexes, the left stick from -1 to 1. Changes become presses and
  // releases: the d-pad and the stick the arrows, A and Start Enter, B and
  // Back Esc.
  void pad(int index, uint32_t buttons, double x, double y, HostKeys& q);
  // The pad is gone: what it held is let go.
  void padGone(int index, HostKeys& q);
  // The page lost the focus: every key and pad direction held is let go.
  void releaseAll(HostKeys& q);

 private:
  void padSource(int index, int source, bool now, HostKeys& q);
  std::set<uint8_t> held_;                  // make codes down on the keyboard
  std::map<std::pair<int, int>, bool> pad_;  // (pad, source) held
};

// The page's own keys, the window's: none of them reaches the PC.
enum class PageAction { none, help, pause, fastForward, screenshot };
// By the key's code (or, without one, its text): F1 the help, F9 and Pause
// pause, F10 fast-forwards while held, F12 a screenshot.
PageAction browserPageAction(std::string_view code, std::string_view key);

// What the page's keys and the page's visibility hold, as the window's
// keys and its focus do: the PC's time stopped (by F9, or while the page is
// hidden), running fastForward times as fast while F10 is held.
class PageActions {
 public:
  static constexpr int fastForward = 8;  // the window's default

  // What a change asks of the page: the pacing anew (the speed changed),
  // the signs shown again (paused or fast changed), a screenshot.
  struct Effect {
    bool repace = false, signs = false, screenshot = false;
  };
  Effect key(PageAction action, bool down, bool repeat);
  // Hidden, the page stands still until shown again.
  Effect visibility(bool hidden);
  // A page that loses the focus sees no F10 let go.
  Effect focusLost();

  bool paused() const { return pausedByKey_ || hidden_; }
  bool pausedByKey() const { return pausedByKey_; }
  bool fastForwarding() const { return fastForwarding_; }
  int speed() const { return fastForwarding_ ? fastForward : 1; }

 private:
  bool pausedByKey_ = false, hidden_ = false, fastForwarding_ = false;
};

// The page's time for the PC's frames: frame N due N/70 s (at speed times
// that) after the count's start, on the page's clock (ms). No browser here.
class PagePacer {
 public:
  // Counts anew from frame, due now.
  void restart(uint64_t frame, double now);
  // The ms to wait until frame is due; far behind (a hidden tab's timers
  // are slowed), it counts anew from now instead of racing to catch up.
  double wait(uint64_t frame, int speed, double now);

 private:
  double start_ = 0;  // ms at frame frameBase_
  uint64_t frameBase_ = 0;
};
