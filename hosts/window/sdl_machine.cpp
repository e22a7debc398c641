#include "hosts/window/sdl_machine.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "hosts/launch.h"
#include "hosts/window/actions.h"
#include "hosts/window/events.h"
#include "hosts/window/fullscreen.h"
#include "hosts/window/pacing.h"
#include "hosts/window/pointer.h"
#include "hosts/window/presenting.h"
#include "hosts/window/recording.h"
#include "hosts/window/screenshot.h"
#include "hosts/window/textconsole.h"
#include "hosts/window/x11.h"
#include "os/stopsignals.h"

// The window's jobs together: each its own unit, joined here at the
// host's hooks and at the events.
struct SdlHost::Impl final : WindowEventHandler {
  explicit Impl(SdlHost& h, const WindowOptions& o)
      : host(h), options(o), picture(o.aspect, o.pixels) {}
  ~Impl() {
    events.reset();
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_Quit();
  }

  SdlHost& host;
  WindowOptions options;
  bool sdlStarted = false;
  SDL_Window* window = nullptr;
  HostKeys keys;
  std::unique_ptr<WindowEvents> events;
  WindowPresenter picture;
  FramePacer pacer;
  WindowActions actions;
  Fullscreen fullscreenMode;
  Pointer pointer;
  SessionRecording recording;
  TextConsole console;
  int shotNumber = 0;
  std::chrono::steady_clock::duration refresh = std::chrono::microseconds(16667);  // the display's

  Machine& pc() { return host.pc(); }

  bool fullscreen() const { return window && fullscreenMode.on(); }

  void setFullscreen(bool on) {
    if (!fullscreenMode.set(window, on)) return;
    picture.windowChanged();
    if (on) restPointer();
    else pointer.moved(fullscreen());
  }

  WindowSigns signs() const {
    return {actions.helpShown() ? &actions.helpLines() : nullptr, actions.paused()};
  }
  void present() { picture.present(window, pc(), signs()); }
  void presentIfChanged() { picture.presentIfChanged(window, pc(), signs()); }
  void restPointer() { pointer.rest(window, fullscreen(), picture.rect()); }
  void restartPacing() { pacer.restart(pc().frame()); }

  void apply(const WindowActions::Effect& e) {
    if (e.repace) restartPacing();
    if (e.redraw) picture.windowChanged();
    if (e.screenshot) screenshot();
  }

  // The PC's time stands while paused: no frame passes, and a started
  // program waits for its next one. The window stays alive meanwhile.
  void waitWhilePaused() {
    if (!actions.paused()) return;
    while (actions.paused()) {
      presentIfChanged();
      restPointer();
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, 100)) events->handle(ev);
      events->pump();
      pc().endIfAsked();
    }
    restartPacing();
  }

  void screenshot() {
    Screenshot shot;
    std::string why;
    if (!writeScreenshot(pc(), options.shots.empty() ? "." : options.shots, shotNumber, shot, why)) {
      host.report("rpg: cannot write the screenshot \"" + shot.path + "\" (" + why + ")");
      return;
    }
    // Traced as the replay's dump step of the same name traces it.
    if (pc().tracing()) pc().trace("dump", traceQuote(shot.name));
    recording.dumped(shot.name);
    host.report("rpg: screenshot " + shot.path);
  }

  // The console's text over the picture, shown at once.
  void consoleText(std::string_view text, bool detail) {
    if (detail) console.writeDetail(pc(), text);
    else console.write(pc(), text);
    present();
  }

  // Closing the window ends the run; files are closed on the way out.
  [[noreturn]] void closeRequested() override {
    recording.windowClosed();
    pc().exitProcess(0);
  }
  void windowAction(WindowAction action, bool down, bool repeat) override {
    apply(actions.key(action, down, repeat));
  }
  void toggleFullscreen() override { setFullscreen(!fullscreenMode.on()); }
  void windowChanged() override { picture.windowChanged(); }
  void focusLost() override { apply(actions.focusLost(options.pauseWhenUnfocused)); }
  void focusGained() override { apply(actions.focusGained()); }
  void pointerMoved() override { pointer.moved(fullscreen()); }
};

SdlHost::SdlHost(const WindowOptions& options) : impl_(std::make_unique<Impl>(*this, options)) {}

SdlHost::~SdlHost() { impl_->recording.finish(*this); }

namespace {

const char* environment(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Starts SDL's video on the display the environment names: X11 when
// DISPLAY is set, else Wayland when WAYLAND_DISPLAY is (never a library's
// guess, so that none prints its own complaint first, and never the
// offscreen driver). SDL_VIDEODRIVER, when set, chooses instead. False
// with the sentence that says why there is no display.
bool startVideo(std::string& why) {
  if (environment("SDL_VIDEODRIVER")) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    why = std::string("the window needs a display and SDL's video driver \"") +
          environment("SDL_VIDEODRIVER") + "\" has none (" + SDL_GetError() + ")";
    return false;
  }
  const char* x = environment("DISPLAY");
  const char* wayland = environment("WAYLAND_DISPLAY");
  if (!x && !wayland) {
    why = "the window needs a display and none is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    return false;
  }
  if (x) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    why = std::string("the window cannot open the display \"") + x + "\"";
  }
  if (wayland) {
    // Its socket, looked at first: libwayland prints its own line when it
    // cannot even find the folder.
    const char* runtime = environment("XDG_RUNTIME_DIR");
    std::string socket = wayland[0] == '/' ? wayland : runtime ? std::string(runtime) + "/" + wayland : "";
    struct stat st {};
    if (!socket.empty() && stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
      if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    }
    why = std::string("the window cannot open the ") + (x ? "displays \"" + std::string(x) + "\" and " : "") +
          "Wayland display \"" + wayland + "\"" + (socket.empty() ? " (XDG_RUNTIME_DIR is not set)" : "");
  }
  return false;
}

}  // namespace

SdlHost::OpenResult SdlHost::open(std::string& error) {
  Impl& s = *impl_;
  catchWindowErrors();
  if (!startVideo(error)) return OpenResult::noDisplay;
  s.sdlStarted = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    error = std::string("the window needs a display and SDL's video driver \"") + (driver ? driver : "") +
            "\" has none";
    return OpenResult::noDisplay;
  }
  // On X11 the window's own pixels go straight to the display (shared
  // memory images): a picture this small needs no 3D renderer, and a
  // software one costs a third of a core while walking. Elsewhere (Wayland)
  // SDL's own choice stays: a window surface there needs its renderer.
  if (std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Pads are welcome but not needed.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  std::vector<std::string> problems;
  s.events = std::make_unique<WindowEvents>(s.options.bindings, &problems, s.actions, s.keys, s);
  for (const auto& p : problems) report("rpg: " + p);

  // The asked size, or the largest whole scale below it that fits the
  // usable screen, or the screen's size at the picture's shape.
  int shapeH = s.options.aspect ? 240 : 200;
  int w = 320 * s.options.scale, h = shapeH * s.options.scale;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    for (int k = s.options.scale; (w > usable.w || h > usable.h) && k > 1; --k) {
      w = 320 * (k - 1);
      h = shapeH * (k - 1);
    }
    if (w > usable.w || h > usable.h) {
      PictureRect fit = placePicture(usable.w, usable.h, s.options.aspect, PixelMode::sharp);
      w = fit.w;
      h = fit.h;
    }
  }
  s.window = SDL_CreateWindow(s.options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
  if (!s.window) {
    error = SDL_GetError();
    return OpenResult::noWindow;
  }
  SDL_SetWindowMinimumSize(s.window, 160, 100);
  watchWindow(s.window);
  s.actions.resolve(s.options, *this);
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(s.window)), &mode) == 0 &&
      mode.refresh_rate > 0)
    s.refresh = std::chrono::microseconds(1000000 / mode.refresh_rate);
  // Made full screen once it is there, as Alt+Enter makes it.
  if (s.options.fullscreen) s.setFullscreen(true);

  if (!s.options.record.empty() && !s.recording.start(s.options, s.keys, error))
    return OpenResult::noRecording;
  // The pointer's rest counts from here.
  s.pointer.moved(s.fullscreen());
  s.restartPacing();
  s.present();
  return OpenResult::opened;
}

uint64_t SdlHost::framesPresented() const { return impl_->picture.presented(); }

uint32_t SdlHost::timeOfDay() { return impl_->recording.timeOfDay(pc().frame()); }

bool SdlHost::runProgram(const ProgramCall& call) { return launchProgram(pc(), call); }

void SdlHost::onFrame() {
  Impl& s = *impl_;
  // A recording that can no longer be written ends the run; it replays up
  // to here, and the end names it.
  if (s.recording.failed()) pc().exitProcess(1);
  s.keys.frameStarted();
  s.events->pump();
  s.waitWhilePaused();
  // Fast, the frames the display cannot show are not presented.
  bool fast = s.actions.fastForwarding();
  if (!fast || std::chrono::steady_clock::now() - s.picture.lastPresent() >= s.refresh) s.presentIfChanged();
  s.restPointer();
  s.pacer.pace(pc().frame(), fast ? s.options.fastForward : 1);
}

void SdlHost::onEmptyKeyPoll() { impl_->keys.emptyPoll(pc()); }

void SdlHost::onPortRead() { impl_->keys.portRead(pc()); }

void SdlHost::onKeyboardFlushed() { impl_->keys.flushed(); }

void SdlHost::onChildIdle() {
  Impl& s = *impl_;
  s.events->pump();
  s.presentIfChanged();
  s.restPointer();
}

void SdlHost::consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (pc().inGraphicsMode()) impl_->consoleText(text, false);
}

void SdlHost::consoleDetail(std::string_view detail) {
  // Only in the window: standard output keeps the console's line as it is.
  if (!pc().inGraphicsMode() || detail.empty()) return;
  impl_->consoleText(detail, true);
}

void SdlHost::waitForAnyKey() {
  Impl& s = *impl_;
  SDL_Delay(300);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT || watchedWindowGone(&ev)) return;
    if (ev.type == SDL_WINDOWEVENT) s.events->windowEvent(ev.window);
  }
  pc().flushKeyboard();
  while (!stopSignal()) {
    if (SDL_WaitEventTimeout(&ev, 100)) {
      if (ev.type == SDL_QUIT || watchedWindowGone(&ev)) return;
      if (ev.type == SDL_KEYDOWN || ev.type == SDL_CONTROLLERBUTTONDOWN) return;
      if (ev.type == SDL_WINDOWEVENT) s.events->windowEvent(ev.window);
      if (ev.type >= SDL_CONTROLLERAXISMOTION && ev.type <= SDL_CONTROLLERDEVICEREMAPPED)
        s.events->controller(ev);
    }
    if (s.picture.windowHasChanged()) s.present();
  }
}

void SdlHost::onTextMode() {
  if (impl_->window) SDL_HideWindow(impl_->window);
}
