// Full screen: SDL's (the window manager's), or with no window manager
// running the window made borderless over its whole display, its windowed
// place kept for the way back.
#pragma once

#include <SDL.h>

class Fullscreen {
 public:
  bool on() const { return on_; }
  // True when the window went to on; false when it was so already or the
  // display refused.
  bool set(SDL_Window* window, bool on);

 private:
  bool on_ = false;
  bool own_ = false;  // ours, borderless
  SDL_Rect windowedPlace_{};
};
