// The window's own keys and what they hold: the PC's time stopped (by the
// key, or while another window has the keyboard), running faster while
// held, the key help shown, a screenshot taken. None of them reaches the PC.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "pc/host.h"
#include "hosts/window/window_options.h"

enum class WindowAction { pause, fastForward, help, screenshot };

class WindowActions {
 public:
  // The keys by their SDL names (an unknown one reported and skipped),
  // and the key help's lines.
  void resolve(const WindowOptions& options, Host& host);
  // The action of a key, or null for a key of the PC's.
  const WindowAction* forKey(SDL_Scancode sc) const;

  // What a change asks of the window: the picture again (a sign came or
  // went), the pacing anew (the speed changed), a screenshot.
  struct Effect {
    bool redraw = false, repace = false, screenshot = false;
  };
  Effect key(WindowAction action, bool down, bool repeat);
  Effect focusLost(bool pauseWhenUnfocused);
  Effect focusGained();

  bool paused() const { return pausedByKey_ || pausedByFocus_; }
  bool fastForwarding() const { return fastForwarding_; }
  bool helpShown() const { return helpShown_; }
  const std::vector<std::string>& helpLines() const { return helpLines_; }

 private:
  std::map<SDL_Scancode, WindowAction> keys_;
  std::vector<std::string> helpLines_;
  bool pausedByKey_ = false, pausedByFocus_ = false;
  bool fastForwarding_ = false;
  bool helpShown_ = false;
};
