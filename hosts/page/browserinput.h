// The browser's keyboard and gamepads as the PC's keyboard, the window's
// way: a KeyboardEvent's physical key (its code, "KeyA", "ArrowUp") gives
// the make code, its key text ("a", "Enter") the character code, and the
// standard gamepad layout the window's controller mapping. Nothing here
// needs a browser; the page hands the events over.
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
}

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
  // Alt themselves still show on the port, as in the window).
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
