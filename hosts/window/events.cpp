/*
 * Sorts SDL events between the window's handler and the PC's input. pump empties the queue through
 * handle, which passes key and window events on to a method of their own. Keys pass several tests
 * in a fixed order, and only what none of them takes reaches HostInput.
 */
#include "hosts/window/events.h"

#include "hosts/window/x11.h"

void WindowEvents::handle(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      handler_.closeRequested();
      break;
    case SDL_SYSWMEVENT:
      // A window destroyed from outside is closed as well.
      if (watchedWindowGone(&ev)) handler_.closeRequested();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      keyEvent(ev.key);
      break;
    case SDL_WINDOWEVENT:
      windowEvent(ev.window);
      break;
    case SDL_MOUSEMOTION:
      handler_.pointerMoved();
      break;
    default:
      input_.controller(ev, keys_, actions_.paused());
      break;
  }
}

void WindowEvents::pump() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) handle(ev);
  // Asked once more with no event in hand, so that the loss is noticed even if no message told of
  // it.
  if (watchedWindowGone()) handler_.closeRequested();
}

void WindowEvents::windowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      handler_.windowChanged();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      handler_.focusLost();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      handler_.focusGained();
      break;
    default:
      break;
  }
}

void WindowEvents::keyEvent(const SDL_KeyboardEvent& e) {
  bool down = e.type == SDL_KEYDOWN;
  SDL_Scancode sc = e.keysym.scancode;
  if (sc == SDL_SCANCODE_RETURN && (e.keysym.mod & KMOD_ALT)) {
    if (down && !e.repeat) handler_.toggleFullscreen();
    return;
  }
  if (const WindowAction* a = actions_.forKey(sc)) {
    handler_.windowAction(*a, down, e.repeat != 0);
    return;
  }
  // Only presses are dropped. The release of a key held since before the pause still goes through,
  // so the PC does not see it stuck down.
  if (down && actions_.paused()) {
    droppedWhilePaused_.insert(sc);
    return;
  }
  // Still checked after the pause ends: repeats are swallowed until the release, which clears the
  // entry and makes the next press count.
  if (droppedWhilePaused_.count(sc)) {
    if (!down) droppedWhilePaused_.erase(sc);
    return;
  }
  input_.key(e, keys_);
}
