/*
 * Switches a window to full screen and back by one of two ways, and remembers which one it used so
 * that the return undoes the same one. The state changes only at the end, so a refused switch
 * leaves it as it was and can be tried again.
 */
#include "hosts/window/fullscreen.h"

#include "hosts/window/x11.h"

bool Fullscreen::set(SDL_Window* window, bool on) {
  if (on == on_) return false;
  if (on) {
    own_ = x11WithoutWindowManager(window);
    if (own_) {
      SDL_Rect screen{};
      int display = SDL_GetWindowDisplayIndex(window);
      if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return false;
      // Saved before the window is changed, as the way back needs its old place and size.
      SDL_GetWindowPosition(window, &windowedPlace_.x, &windowedPlace_.y);
      SDL_GetWindowSize(window, &windowedPlace_.w, &windowedPlace_.h);
      SDL_SetWindowBordered(window, SDL_FALSE);
      SDL_SetWindowPosition(window, screen.x, screen.y);
      SDL_SetWindowSize(window, screen.w, screen.h);
      SDL_RaiseWindow(window);
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      return false;
    }
  } else if (own_) {
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowedPlace_.w, windowedPlace_.h);
    SDL_SetWindowPosition(window, windowedPlace_.x, windowedPlace_.y);
  } else {
    SDL_SetWindowFullscreen(window, 0);
  }
  on_ = on;
  return true;
}
