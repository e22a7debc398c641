#include "hosts/window/sdl_machine.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "os/png.h"
#include "hosts/input/recorder.h"
#include "hosts/launch.h"
#include "hosts/present.h"
#include "hosts/window/input.h"
#include "hosts/window/overlay.h"
#include "hosts/window/picture.h"
#include "hosts/window/textconsole.h"
#include "hosts/window/x11.h"
#include "os/stopsignals.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t hundredthsPerDay = 8640000;
// The pointer hides when it has rested this long over the picture.
constexpr auto pointerRest = std::chrono::seconds(1);

std::string clockText(uint32_t hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return text;
}

uint32_t realTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               ts.tv_nsec / 10000000);
}

}  // namespace

struct SdlHost::Impl {
  explicit Impl(SdlHost& h, const WindowOptions& o) : host(h), options(o) {}
  ~Impl() {
    input.reset();
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_Quit();
  }

  SdlHost& host;
  WindowOptions options;
  bool sdlStarted = false;
  SDL_Window* window = nullptr;
  std::unique_ptr<HostInput> input;
  HostKeys keys;

  // Presenting: what was shown last, and whether the window needs it again.
  PictureScaler scaler;
  Presenter presenter{PixelOrder::xrgb};
  std::vector<uint32_t> scaled;
  bool windowChanged = true;

  // Pacing: frame frameBase started at time start.
  Clock::time_point start;
  uint64_t frameBase = 0;

  // Full screen: SDL's (a window manager's), or without one the window
  // made borderless over the whole display, its windowed place kept.
  bool fullscreenOn = false;
  bool ownFullscreen = false;
  SDL_Rect windowedPlace{};

  // The window's own keys, and what they hold: the PC's time stopped,
  // running faster, the key help shown.
  enum class Action { pause, fastForward, help, screenshot };
  std::map<SDL_Scancode, Action> actions;
  bool pausedByKey = false, pausedByFocus = false;
  bool fastForwarding = false;
  bool helpShown = false;
  Clock::time_point lastPresent;
  Clock::duration refresh = std::chrono::microseconds(16667);  // the display's

  bool cursorShown = true;
  Clock::time_point lastMotion;
  int shotNumber = 0;

  ScriptRecorder recorder;
  bool recording = false;
  uint32_t recordClock = 0;  // the time of day at frame 0 while recording
  bool closedByWindow = false;

  TextConsole console;

  Machine& pc() { return host.pc(); }

  std::string replayCommand() const {
    std::string c = "rpg --headless";
    if (!options.replayCommand.empty()) c += " " + options.replayCommand;
    c += " --clock " + clockText(recordClock) + " --script " + shellWord(options.record);
    return c;
  }

  bool fullscreen() const { return window && fullscreenOn; }

  void setFullscreen(bool on) {
    if (on == fullscreenOn) return;
    if (on) {
      ownFullscreen = x11WithoutWindowManager(window);
      if (ownFullscreen) {
        SDL_Rect screen{};
        int display = SDL_GetWindowDisplayIndex(window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
        SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
        SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, screen.x, screen.y);
        SDL_SetWindowSize(window, screen.w, screen.h);
        SDL_RaiseWindow(window);
      } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return;
      }
    } else if (ownFullscreen) {
      SDL_SetWindowBordered(window, SDL_TRUE);
      SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
      SDL_SetWindowPosition(window, windowedPlace.x, windowedPlace.y);
    } else {
      SDL_SetWindowFullscreen(window, 0);
    }
    fullscreenOn = on;
    windowChanged = true;
    if (on) restCursor();
    else mouseMoved();
  }

  void present() {
    if (!window) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    const uint32_t* rgb = presenter.present(pc()).data();
    bool direct = surface->format->format == SDL_PIXELFORMAT_XRGB8888 && surface->pitch % 4 == 0;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (direct) {
      // The usual case: scaled straight into the window's pixels.
      auto* pixels = static_cast<uint32_t*>(surface->pixels);
      scaler.scale(rgb, pixels, surface->pitch / 4, surface->w, surface->h, options.aspect,
                   options.pixels);
      drawSigns(pixels, surface->pitch / 4, surface->w, surface->h);
    } else {
      scaled.resize(static_cast<std::size_t>(surface->w) * surface->h);
      scaler.scale(rgb, scaled.data(), surface->w, surface->w, surface->h, options.aspect,
                   options.pixels);
      drawSigns(scaled.data(), surface->w, surface->w, surface->h);
      SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_XRGB8888, scaled.data(),
                        surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    windowChanged = false;
    lastPresent = Clock::now();
  }

  bool paused() const { return pausedByKey || pausedByFocus; }

  // Over the picture in the window only: the PC's screen stays as it is.
  void drawSigns(uint32_t* pixels, int pitch, int w, int h) {
    if (helpShown) drawOverlay(pixels, pitch, w, h, scaler.rect(), helpLines(), false);
    if (paused()) drawOverlay(pixels, pitch, w, h, scaler.rect(), {"Paused"}, true);
  }

  std::vector<std::string> helpLines() const {
    auto line = [](const std::vector<std::string>& hostKeys, const std::string& what) {
      std::string names;
      for (const auto& k : hostKeys) names += (names.empty() ? "" : " or ") + k;
      if (names.size() < 13) names.resize(13, ' ');
      return names + " " + what;
    };
    std::vector<std::string> lines = {"The window's keys", ""};
    auto add = [&](const std::vector<std::string>& hostKeys, const std::string& what) {
      if (!hostKeys.empty()) lines.push_back(line(hostKeys, what));
    };
    add(options.keys.help, "this help");
    add(options.keys.pause, "pause");
    add(options.keys.fastForward, "fast-forward x" + std::to_string(options.fastForward) + " (held)");
    add(options.keys.screenshot, "screenshot");
    add({"Alt+Enter"}, "full screen");
    lines.insert(lines.end(), {"", "The game's keys", "", line({"Arrows"}, "walk"),
                               line({"Enter, Esc"}, "the menus"), line({"Esc"}, "the status screen")});
    for (const auto& b : options.bindings) lines.push_back(line({b.hostKey}, "as " + b.pcKey));
    return lines;
  }

  // The window's own keys by their SDL names; an unknown name is said and skipped.
  void resolveActions() {
    const std::pair<const std::vector<std::string>*, Action> lists[] = {
        {&options.keys.pause, Action::pause},
        {&options.keys.fastForward, Action::fastForward},
        {&options.keys.help, Action::help},
        {&options.keys.screenshot, Action::screenshot}};
    for (const auto& [names, action] : lists)
      for (const auto& name : *names) {
        SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
        if (sc == SDL_SCANCODE_UNKNOWN) host.report("rpg: unknown key \"" + name + "\" for the window; skipped");
        else actions[sc] = action;
      }
  }

  void windowKey(Action action, bool down, bool repeat) {
    if (action == Action::fastForward) {
      if (down != fastForwarding) setFastForward(down);
      return;
    }
    if (!down || repeat) return;
    switch (action) {
      case Action::pause:
        pausedByKey = !pausedByKey;
        windowChanged = true;
        break;
      case Action::help:
        helpShown = !helpShown;
        windowChanged = true;
        break;
      case Action::screenshot:
        screenshot();
        break;
      case Action::fastForward:
        break;
    }
  }

  void setFastForward(bool on) {
    fastForwarding = on;
    restartPacing();
  }

  // The PC's time stands while paused: no frame passes, and a started
  // program waits for its next one. The window stays alive meanwhile.
  void waitWhilePaused() {
    if (!paused()) return;
    while (paused()) {
      presentIfChanged();
      restCursor();
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, 100)) handleEvent(ev);
      pumpEvents();
      pc().endIfAsked();
    }
    restartPacing();
  }

  void presentIfChanged() {
    if (windowChanged || presenter.changed(pc())) present();
  }

  void windowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        windowChanged = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (fastForwarding) setFastForward(false);
        if (options.pauseWhenUnfocused) {
          pausedByFocus = true;
          windowChanged = true;
        }
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (pausedByFocus) {
          pausedByFocus = false;
          windowChanged = true;
        }
        break;
      default:
        break;
    }
  }

  void mouseMoved() {
    lastMotion = Clock::now();
    if (!cursorShown && !fullscreen()) {
      SDL_ShowCursor(SDL_ENABLE);
      cursorShown = true;
    }
  }

  // Hidden in full screen, and while it rests over the picture.
  void restCursor() {
    if (!cursorShown) return;
    bool hide = fullscreen();
    if (!hide && Clock::now() - lastMotion >= pointerRest &&
        (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_FOCUS)) {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      hide = scaler.rect().contains(x, y);
    }
    if (hide) {
      SDL_ShowCursor(SDL_DISABLE);
      cursorShown = false;
    }
  }

  void screenshot() {
    char stamp[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string dir = options.shots.empty() ? "." : options.shots;
    std::error_code missing;
    std::filesystem::create_directories(dir, missing);  // the default folder at the first picture
    std::string name, path;
    struct stat st {};
    do {
      name = std::string("rpg-") + stamp + "-" + std::to_string(++shotNumber);
      path = dir + "/" + name + ".png";
    } while (stat(path.c_str(), &st) == 0);
    std::vector<uint32_t> rgb(pageBytes);
    screenPixels(pc(), PixelOrder::xrgb, rgb.data());
    std::vector<uint8_t> bytes(pageBytes * 3);
    for (int i = 0; i < pageBytes; ++i) {
      bytes[i * 3] = static_cast<uint8_t>(rgb[i] >> 16);
      bytes[i * 3 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
      bytes[i * 3 + 2] = static_cast<uint8_t>(rgb[i]);
    }
    std::string why;
    if (!writeRgbPng(path, screenWidth, screenHeight, bytes.data(), &why)) {
      host.report("rpg: cannot write the screenshot \"" + path + "\" (" + why + ")");
      return;
    }
    // Traced as the replay's dump step of the same name traces it.
    if (pc().tracing()) pc().trace("dump", traceQuote(name));
    if (recording) recorder.dumped(name);
    host.report("rpg: screenshot " + path);
  }

  void keyEvent(const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    SDL_Scancode sc = e.keysym.scancode;
    if (sc == SDL_SCANCODE_RETURN && (e.keysym.mod & KMOD_ALT)) {
      if (down && !e.repeat) setFullscreen(!fullscreenOn);
      return;
    }
    if (auto a = actions.find(sc); a != actions.end()) {
      windowKey(a->second, down, e.repeat != 0);
      return;
    }
    input->key(e, keys);
  }

  // Closing the window ends the run; files are closed on the way out.
  [[noreturn]] void closeRequested() {
    if (recording) recorder.windowClosed();
    closedByWindow = true;
    pc().exitProcess(0);
  }

  void handleEvent(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        closeRequested();
      case SDL_SYSWMEVENT:
        // A window destroyed from outside is closed as well.
        if (watchedWindowGone(&ev)) closeRequested();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        keyEvent(ev.key);
        break;
      case SDL_WINDOWEVENT:
        windowEvent(ev.window);
        break;
      case SDL_MOUSEMOTION:
        mouseMoved();
        break;
      default:
        input->controller(ev, keys);
        break;
    }
  }

  // Events of the host, taken at each frame.
  void pumpEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handleEvent(ev);
    if (watchedWindowGone()) closeRequested();
  }

  // Sleeps until the frame is due at 70 a second (or the fast-forward's
  // multiple of that).
  void pace() {
    double rate = 70.0 * (fastForwarding ? options.fastForward : 1);
    auto due = start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>((pc().frame() - frameBase) / rate));
    auto now = Clock::now();
    if (now > due + std::chrono::milliseconds(100)) {
      // Far behind (a launched program ran, the window was dragged): count
      // anew instead of racing to catch up.
      restartPacing();
      return;
    }
    std::this_thread::sleep_until(due);
  }

  void restartPacing() {
    start = Clock::now();
    frameBase = pc().frame();
  }

  // The console's text over the picture, shown at once.
  void consoleText(std::string_view text, bool detail) {
    if (detail) console.writeDetail(pc(), text);
    else console.write(pc(), text);
    present();
  }
};

SdlHost::SdlHost(const WindowOptions& options) : impl_(std::make_unique<Impl>(*this, options)) {}

SdlHost::~SdlHost() {
  Impl& s = *impl_;
  if (s.recording) {
    // A stop signal ends the run as closing the window does.
    if (!s.closedByWindow) {
      if (stopSignal()) s.recorder.windowClosed();
      else s.recorder.programEnded();
    }
    std::string command = s.replayCommand();
    // The runner stops at a million frames unless told otherwise.
    if (s.recorder.totalFrames() + 2 > 1000000)
      command += " --max-frames " + std::to_string(s.recorder.totalFrames() + 2);
    if (s.recorder.failed())
      report("rpg: " + s.recorder.failure() + "; it holds the steps up to there and replays");
    else
      report("rpg: session recorded in " + s.options.record + "; replay it with\n  " + command);
  }
}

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
  s.input = std::make_unique<HostInput>(s.options.bindings, &problems);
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
  s.resolveActions();
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(s.window)), &mode) == 0 &&
      mode.refresh_rate > 0)
    s.refresh = std::chrono::microseconds(1000000 / mode.refresh_rate);
  // Made full screen once it is there, as Alt+Enter makes it.
  if (s.options.fullscreen) s.setFullscreen(true);

  if (!s.options.record.empty()) {
    s.recording = true;
    s.recordClock = realTimeOfDay();
    char date[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::vector<std::string> header = {
        std::string("A session of rpg in the window, recorded ") + date + ".",
        "Replay it on a copy of the game directory as it was at the start:",
        "  " + s.replayCommand()};
    if (!s.recorder.open(s.options.record, header, error)) {
      return OpenResult::noRecording;
    }
    s.keys.record(&s.recorder);
  }
  s.lastMotion = Clock::now();
  s.restartPacing();
  s.present();
  return OpenResult::opened;
}

uint64_t SdlHost::framesPresented() const { return impl_->presenter.presented(); }

uint32_t SdlHost::timeOfDay() {
  Impl& s = *impl_;
  // While recording, the clock is the start plus the frames played, as in
  // the headless runner, so that the replay reads the same times.
  if (s.recording)
    return static_cast<uint32_t>((s.recordClock + pc().frame() * 100 / 70) % hundredthsPerDay);
  return realTimeOfDay();
}

bool SdlHost::runProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& name) {
  return runSibling(pc(), argv, cwd, name);
}

void SdlHost::onFrame() {
  Impl& s = *impl_;
  // A recording that can no longer be written ends the run; it replays up
  // to here, and the end names it.
  if (s.recording && s.recorder.failed()) pc().exitProcess(1);
  s.keys.frameStarted();
  s.pumpEvents();
  s.waitWhilePaused();
  // Fast, the frames the display cannot show are not presented.
  if (!s.fastForwarding || Clock::now() - s.lastPresent >= s.refresh) s.presentIfChanged();
  s.restCursor();
  s.pace();
}

void SdlHost::onEmptyKeyPoll() { impl_->keys.emptyPoll(pc()); }

void SdlHost::onPortRead() { impl_->keys.portRead(pc()); }

void SdlHost::onKeyboardFlushed() { impl_->keys.flushed(); }

void SdlHost::onChildIdle() {
  Impl& s = *impl_;
  s.pumpEvents();
  s.presentIfChanged();
  s.restCursor();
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
    if (ev.type == SDL_WINDOWEVENT) s.windowEvent(ev.window);
  }
  pc().flushKeyboard();
  while (!stopSignal()) {
    if (SDL_WaitEventTimeout(&ev, 100)) {
      if (ev.type == SDL_QUIT || watchedWindowGone(&ev)) return;
      if (ev.type == SDL_KEYDOWN || ev.type == SDL_CONTROLLERBUTTONDOWN) return;
      if (ev.type == SDL_WINDOWEVENT) s.windowEvent(ev.window);
      if (ev.type >= SDL_CONTROLLERAXISMOTION && ev.type <= SDL_CONTROLLERDEVICEREMAPPED)
        s.input->controller(ev, s.keys);
    }
    if (s.windowChanged) s.present();
  }
}

void SdlHost::onTextMode() {
  if (impl_->window) SDL_HideWindow(impl_->window);
}
