// The mouse pointer over the window: hidden in full screen and once it
// has rested a second over the picture, shown again when it moves.
#pragma once

#include <SDL.h>

#include <chrono>

#include "hosts/window/picture.h"

class Pointer {
 public:
  // It moved (or its rest counts from now).
  void moved(bool fullscreen);
  void rest(SDL_Window* window, bool fullscreen, const PictureRect& picture);

 private:
  bool shown_ = true;
  std::chrono::steady_clock::time_point lastMotion_;
};
