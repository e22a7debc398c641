#include "hosts/page/web_machine.h"

#include <emscripten.h>

#include <cstdio>

namespace {

WebHost* current = nullptr;

// Frames behind the clock by more than this are not raced after (a
// hidden tab's timers are slowed): the count starts anew.
constexpr double farBehindMs = 100;
// The script runner yields to the browser about this often.
constexpr double yieldEveryMs = 30;

EM_JS(void, pagePresent, (const uint8_t* rgba), { rpgPage.present(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(uint32_t, pageTimeOfDay, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});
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

WebHost::WebHost(LinkedPrograms programs) : programs_(programs) {
  current = this;
  start_ = emscripten_get_now();
}

WebHost::~WebHost() {
  if (current == this) current = nullptr;
}

uint32_t WebHost::timeOfDay() { return pageTimeOfDay(); }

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
  while (!keyDown_) emscripten_sleep(20);
}

void WebHost::onKeyboardFlushed() { keys_.flushed(); }

bool WebHost::keyEvent(bool down, std::string_view code, std::string_view key, int mods) {
  bool used = input_.key(down, code, key, mods, keys_);
  if (used && down) keyDown_ = true;
  return used;
}

void WebHost::padEvent(int index, uint32_t buttons, double x, double y) {
  if (buttons != 0) keyDown_ = true;
  input_.pad(index, buttons, x, y, keys_);
}

void WebHost::padGone(int index) { input_.padGone(index, keys_); }

void WebHost::focusLost() { input_.releaseAll(keys_); }

void WebHost::onFrame() {
  keys_.frameStarted();
  presentToPage(presenter_, pc());
  pace();
}

void WebHost::onEmptyKeyPoll() { keys_.emptyPoll(pc()); }

void WebHost::onPortRead() { keys_.portRead(pc()); }

void WebHost::pace() {
  double due = start_ + static_cast<double>(pc().frame() - frameBase_) * 1000.0 / 70.0;
  double now = emscripten_get_now();
  if (now > due + farBehindMs) {
    start_ = now;
    frameBase_ = pc().frame();
    due = now;
  }
  // Sleeping yields to the browser: its events come in meanwhile.
  emscripten_sleep(static_cast<unsigned>(due > now ? due - now : 0));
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

// The trace's buffered lines out to its file, for the page's test to read.
EMSCRIPTEN_KEEPALIVE void rpgweb_flush_trace() {
  if (current) current->pc().flushTrace();
}

}  // extern "C"
