// Host input as the PC's keyboard: SDL's keys, key bindings and game
// controllers become presses and releases of PC keys (see HostKeys).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/input/hostkeys.h"
#include "hosts/window/window_options.h"

// PC keyboard set 1 make code of a host key; 0 = a key the PC lacks.
uint8_t makeCode(SDL_Scancode sc);
// The character code the BIOS gives a key, US layout; 0 for none.
uint8_t characterCode(SDL_Keycode key, uint16_t mod);

class HostInput {
 public:
  // Resolves the bindings; unknown names are reported (with where) and skipped.
  explicit HostInput(const std::vector<KeyBinding>& bindings, std::vector<std::string>* problems);
  ~HostInput();
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  // A key event of the host keyboard (F12 and Alt+Enter are the window's).
  void key(const SDL_KeyboardEvent& e, HostKeys& q);
  // Game controller events: the d-pad and the left stick as the arrows, A
  // and Start as Enter, B and Back as Esc. Returns true when it used e.
  // While paused a control pushed is dropped, and so is its release, even
  // once the game goes on, as the keys' are.
  bool controller(const SDL_Event& e, HostKeys& q, bool paused = false);
  int controllersOpen() const { return static_cast<int>(controllers_.size()); }

 private:
  struct PcKey {
    uint8_t code, ascii;
  };
  // A control of a pad (its pad and source) pushed or let go.
  void pad(std::pair<SDL_JoystickID, int> control, bool down, bool paused, PcKey key, HostKeys& q);

  std::map<SDL_Scancode, PcKey> bindings_;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  std::map<std::pair<SDL_JoystickID, int>, bool> padDown_;  // (pad, source) held
  std::map<std::pair<SDL_JoystickID, int>, bool> padDropped_;  // pushed while paused, still held
};
