// The window's events: each to the window's job it concerns (through
// WindowEventHandler), or as PC keys to the keyboard (HostInput, HostKeys):
// Alt+Enter and the window's own keys first, every other key the PC's.
#pragma once

#include <SDL.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/input/hostkeys.h"
#include "hosts/window/actions.h"
#include "hosts/window/input.h"

// What the events ask of the window.
class WindowEventHandler {
 public:
  // The window closed (by its user or from outside): the run ends.
  [[noreturn]] virtual void closeRequested() = 0;
  virtual void windowAction(WindowAction action, bool down, bool repeat) = 0;
  virtual void toggleFullscreen() = 0;
  // Shown, exposed, resized: the picture is needed again.
  virtual void windowChanged() = 0;
  virtual void focusLost() = 0;
  virtual void focusGained() = 0;
  virtual void pointerMoved() = 0;

 protected:
  ~WindowEventHandler() = default;
};

class WindowEvents {
 public:
  // The bindings resolved (problems said); keys the PC's keyboard.
  WindowEvents(const std::vector<KeyBinding>& bindings, std::vector<std::string>* problems,
               const WindowActions& actions, HostKeys& keys, WindowEventHandler& handler)
      : input_(bindings, problems), actions_(actions), keys_(keys), handler_(handler) {}

  void handle(const SDL_Event& ev);
  // The events come so far, taken at each frame.
  void pump();
  void windowEvent(const SDL_WindowEvent& e);
  void controller(const SDL_Event& ev) { input_.controller(ev, keys_, actions_.paused()); }

 private:
  void keyEvent(const SDL_KeyboardEvent& e);

  HostInput input_;
  // Keys pressed while paused: dropped, and their repeats and release with
  // them, so that nothing typed into a stopped game acts once it resumes.
  std::set<SDL_Scancode> droppedWhilePaused_;
  const WindowActions& actions_;
  HostKeys& keys_;
  WindowEventHandler& handler_;
};
