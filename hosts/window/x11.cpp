#include "hosts/window/x11.h"

#if RPG_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The handler runs inside Xlib, with no way to pass it state.
XErrorHandler previousHandler = nullptr;
::Window watched = 0;
bool gone = false;
bool probing = false;  // asking about a window that may be gone

int onError(Display* display, XErrorEvent* e) {
  // Once gone, SDL tidies a window that is no more; a probe expects errors.
  if (gone || probing) return 0;
  if (watched != 0 && e->resourceid == watched &&
      (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    gone = true;
    return 0;
  }
  return previousHandler ? previousHandler(display, e) : 0;
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void catchWindowErrors() {
  XErrorHandler before = XSetErrorHandler(onError);
  if (before != onError) previousHandler = before;
}

void watchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return;
  watched = info.info.x11.window;
  gone = false;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool watchedWindowGone(const SDL_Event* e) {
  if (e && e->type == SDL_SYSWMEVENT && e->syswm.msg && e->syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = e->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched && watched != 0) gone = true;
  }
  return gone;
}

bool x11WithoutWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  // A window manager names its check window on the root, and that window
  // names itself: a stale property of one that ended does not count.
  Display* d = info.info.x11.display;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  auto checkWindow = [&](::Window on) -> ::Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window found = 0;
    if (XGetWindowProperty(d, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (type == XA_WINDOW && format == 32 && count == 1) found = *reinterpret_cast<::Window*>(data);
      XFree(data);
    }
    return found;
  };
  // Asking a window that is gone is an error about that window, not ours.
  XSync(d, False);
  probing = true;
  ::Window wm = checkWindow(DefaultRootWindow(d));
  bool none = wm == 0 || checkWindow(wm) != wm;
  XSync(d, False);
  probing = false;
  return none;
}

#else

void catchWindowErrors() {}
void watchWindow(SDL_Window*) {}
bool watchedWindowGone(const SDL_Event*) { return false; }
bool x11WithoutWindowManager(SDL_Window*) { return false; }

#endif
