#include "hosts/page/web_machine.h"

#include <emscripten.h>

#include <cstdio>
#include <ctime>

#include "hosts/page/storedpng.h"

namespace {

WebHost* current = nullptr;

// The runners yield to the browser about this often.
constexpr double yieldEveryMs = 30;
// Fast-forwarding, a frame is presented at most this often (a display's
// refresh): the others could not be shown.
constexpr double fastPresentMs = 1000.0 / 60;

EM_JS(void, pagePresent, (const uint8_t* rgba), { rpgPage.present(HEAPU8.subarray(rgba, rgba + 256000)); });
// A frame starts: the page polls the gamepads (it may hand their state over
// at once) and counts it.
EM_JS(void, pageFrame, (double frame), { rpgPage.frame(frame); });
// The signs over the picture: paused (by the key), fast-forwarding.
EM_JS(void, pageSigns, (int paused, int fast), { rpgPage.signs(paused != 0, fast != 0); });
// Sleeps until the page's next event (a key, the page shown again).
EM_ASYNC_JS(void, pageWaitForEvent, (), { await new Promise((resolve) => { rpgPage.wake = resolve; }); });
EM_JS(void, pageWake, (), {
  const wake = rpgPage.wake;
  rpgPage.wake = null;
  if (wake) wake();
});
EM_JS(int, pageHidden, (), { return document.visibilityState === 'hidden' ? 1 : 0; });
EM_JS(void, pageScreenshot, (const char* name, const uint8_t* png, int size), {
  rpgPage.screenshot(UTF8ToString(name), HEAPU8.slice(png, png + size));
});
// The browser's time of day less the time the PC stood.
EM_JS(uint32_t, pageTimeOfDay, (double stoodMs), {
  const now = new Date(Date.now() - stoodMs);
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});
EM_JS(void, pageMissingProgram, (const char* name), { rpgPage.missing(UTF8ToString(name)); });
EM_JS(void, pageConsole, (const char* text, int detail), {
  rpgPage.console(UTF8ToString(text), detail != 0);
});

void standardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool presentToPage(Presenter& presenter, const Machine& m) {
  if (!presenter.changed(m)) return false;
  pagePresent(reinterpret_cast<const uint8_t*>(presenter.present(m).data()));
  return true;
}

bool runOnPage(const LinkedPrograms& programs, Machine& game, const ProgramCall& call) {
  if (programs.run(game, call)) return true;
  pageMissingProgram(call.name.c_str());
  return false;
}

WebHost::WebHost(LinkedPrograms programs) : programs_(programs) {
  current = this;
  pacer_.restart(0, emscripten_get_now());
  // A page opened behind others starts paused.
  if (pageHidden()) actions_.visibility(true);
}

WebHost::~WebHost() {
  if (current == this) current = nullptr;
}

uint32_t WebHost::timeOfDay() { return pageTimeOfDay(stoodMs_); }

void WebHost::consoleWrite(std::string_view text) {
  standardOutput(text);
  if (pc().inGraphicsMode()) pageConsole(std::string(text).c_str(), 0);
}

void WebHost::consoleDetail(std::string_view detail) {
  if (pc().inGraphicsMode() && !detail.empty()) pageConsole(std::string(detail).c_str(), 1);
}

void WebHost::waitForAnyKey() {
  emscripten_sleep(300);
  pc().flushKeyboard();
  keyDown_ = false;
  // No frame passes here: the gamepads are looked at all the same.
  while (!keyDown_) {
    pageFrame(static_cast<double>(pc().frame()));
    emscripten_sleep(20);
  }
}

void WebHost::onKeyboardFlushed() { keys_.flushed(); }

bool WebHost::keyEvent(bool down, std::string_view code, std::string_view key, int mods) {
  PageAction action = browserPageAction(code, key);
  if (action == PageAction::pause || action == PageAction::fastForward || action == PageAction::screenshot) {
    apply(actions_.key(action, down, (mods & browserMods::repeat) != 0));
    return true;
  }
  bool used = input_.key(down, code, key, mods, keys_);
  if (used && down) keyDown_ = true;
  return used;
}

void WebHost::padEvent(int index, uint32_t buttons, double x, double y) {
  if (buttons != 0) keyDown_ = true;
  input_.pad(index, buttons, x, y, keys_);
}

void WebHost::padGone(int index) { input_.padGone(index, keys_); }

void WebHost::focusLost() {
  input_.releaseAll(keys_);
  apply(actions_.focusLost());
}

void WebHost::visibilityChanged(bool hidden) { apply(actions_.visibility(hidden)); }

void WebHost::apply(const PageActions::Effect& e) {
  if (e.repace) pacer_.restart(pc().frame(), emscripten_get_now());
  if (e.signs) pageSigns(actions_.pausedByKey(), actions_.fastForwarding());
  if (e.screenshot) screenshot();
  // A paused PC looks again.
  pageWake();
}

// The PC's time stands while paused: no frame passes, and the page sleeps
// until an event comes. The time of day goes on from where it stood.
void WebHost::waitWhilePaused() {
  if (!actions_.paused()) return;
  double from = emscripten_get_now();
  while (actions_.paused()) pageWaitForEvent();
  double now = emscripten_get_now();
  stoodMs_ += now - from;
  pacer_.restart(pc().frame(), now);
}

// F12's picture, as the window's: the screen through the registers as the
// dumps show it, named rpg-DATE-TIME-N and traced as a dump of that name;
// the page hands it to the browser as a download.
void WebHost::screenshot() {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("rpg-") + stamp + "-" + std::to_string(++shotNumber_);
  std::vector<uint32_t> pixels(pageBytes);
  screenPixels(pc(), PixelOrder::xrgb, pixels.data());
  std::vector<uint8_t> rgb(pageBytes * 3);
  for (int i = 0; i < pageBytes; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  std::string png = storedPng(screenWidth, screenHeight, rgb.data());
  if (pc().tracing()) pc().trace("dump", traceQuote(name));
  pageScreenshot(name.c_str(), reinterpret_cast<const uint8_t*>(png.data()), static_cast<int>(png.size()));
}

void WebHost::onFrame() {
  keys_.frameStarted();
  pageFrame(static_cast<double>(pc().frame()));
  waitWhilePaused();
  // Fast, the frames the display cannot show are not presented.
  double now = emscripten_get_now();
  if (!actions_.fastForwarding() || now - lastPresent_ >= fastPresentMs) {
    if (presentToPage(presenter_, pc())) lastPresent_ = now;
  }
  pace();
}

void WebHost::onEmptyKeyPoll() { keys_.emptyPoll(pc()); }

void WebHost::onPortRead() { keys_.portRead(pc()); }

// Sleeping yields to the browser: its events come in meanwhile. A frame
// already due runs at once (a browser's timer waits 4 ms at least, longer
// than a fast-forwarded frame), but the browser gets its turn now and then.
void WebHost::pace() {
  double now = emscripten_get_now();
  double wait = pacer_.wait(pc().frame(), actions_.speed(), now);
  if (wait < 1 && now - lastYield_ < yieldEveryMs) return;
  emscripten_sleep(static_cast<unsigned>(wait));
  lastYield_ = emscripten_get_now();
}

void WebScriptHost::onFrame() {
  ScriptedHost::onFrame();
  double now = emscripten_get_now();
  if (now - lastYield_ < yieldEveryMs) return;
  presentToPage(presenter_, pc());
  emscripten_sleep(0);
  lastYield_ = emscripten_get_now();
}

// The page's events, from web/page.js.
extern "C" {

EMSCRIPTEN_KEEPALIVE int rpgweb_key(int down, const char* code, const char* key, int mods) {
  return current && current->keyEvent(down != 0, code, key, mods) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void rpgweb_pad(int index, uint32_t buttons, double x, double y) {
  if (current) current->padEvent(index, buttons, x, y);
}

EMSCRIPTEN_KEEPALIVE void rpgweb_pad_gone(int index) {
  if (current) current->padGone(index);
}

EMSCRIPTEN_KEEPALIVE void rpgweb_blur() {
  if (current) current->focusLost();
}

EMSCRIPTEN_KEEPALIVE void rpgweb_visibility(int hidden) {
  if (current) current->visibilityChanged(hidden != 0);
}

// The trace's buffered lines out to its file, for the page's test to read.
EMSCRIPTEN_KEEPALIVE void rpgweb_flush_trace() {
  if (current) current->pc().flushTrace();
}

}  // extern "C"
