/*
 * Hides and shows the mouse cursor from the time of its last motion, keeping shown_ in step so
 * that SDL is called only on a change.
 */
#include "hosts/window/pointer.h"

namespace {

constexpr auto restBeforeHiding = std::chrono::seconds(1);

}  // namespace

void Pointer::moved(bool fullscreen) {
  lastMotion_ = std::chrono::steady_clock::now();
  if (!shown_ && !fullscreen) {
    SDL_ShowCursor(SDL_ENABLE);
    shown_ = true;
  }
}

void Pointer::rest(SDL_Window* window, bool fullscreen, const PictureRect& picture) {
  if (!shown_) return;
  bool hide = fullscreen;
  // Without the mouse's focus the position SDL reports may be stale, so the pointer stays shown.
  if (!hide && std::chrono::steady_clock::now() - lastMotion_ >= restBeforeHiding &&
      (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_FOCUS)) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    hide = picture.contains(x, y);
  }
  if (hide) {
    SDL_ShowCursor(SDL_DISABLE);
    shown_ = false;
  }
}
