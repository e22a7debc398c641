// What the window needs of X11 beyond SDL: a window destroyed from outside
// (xdotool windowclose, a window manager that crashed) seen as a close
// request instead of Xlib's fatal BadWindow, and whether a window manager
// runs, since without one full screen is ours to do. Elsewhere (Wayland, a
// build without Xlib) these are no-ops.
#pragma once

#include <SDL.h>

// Before SDL opens the display: errors about our window once it is gone
// are expected, every other X error goes on to the handler before ours.
void catchWindowErrors();
// The window to watch; its X events reach watchedWindowGone.
void watchWindow(SDL_Window* window);
// Notes a destroy in e (an SDL_SYSWMEVENT); true once the window is gone,
// by its destroy event or by an error about it.
bool watchedWindowGone(const SDL_Event* e = nullptr);
// True when no window manager runs on the window's X display (false on
// other displays: there full screen is the compositor's).
bool x11WithoutWindowManager(SDL_Window* window);
