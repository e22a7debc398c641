/*
 * Turns the window's own keys and its focus changes into a few flags and tells the caller, through
 * an Effect, what must be done about them. resolve must run first, since it fills the key map that
 * forKey searches and the help lines. The action found by forKey is then passed to key. Pausing by
 * key and by lost focus are separate flags, so ending one does not end the other.
 */
#include "hosts/window/actions.h"

namespace {

std::vector<std::string> helpLinesOf(const WindowOptions& options) {
  auto line = [](const std::vector<std::string>& hostKeys, const std::string& what) {
    std::string names;
    for (const auto& k : hostKeys) names += (names.empty() ? "" : " or ") + k;
    // Short names are padded to 13 characters so that the descriptions line up; longer ones are
    // kept whole and push theirs to the right.
    if (names.size() < 13) names.resize(13, ' ');
    return names + " " + what;
  };
  std::vector<std::string> lines = {"The window's keys", ""};
  auto add = [&](const std::vector<std::string>& hostKeys, const std::string& what) {
    // An action without a key gets no help line.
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

}  // namespace

void WindowActions::resolve(const WindowOptions& options, Host& host) {
  const std::pair<const std::vector<std::string>*, WindowAction> lists[] = {
      {&options.keys.pause, WindowAction::pause},
      {&options.keys.fastForward, WindowAction::fastForward},
      {&options.keys.help, WindowAction::help},
      {&options.keys.screenshot, WindowAction::screenshot}};
  // A key named in more than one list keeps the action of the last, so screenshot wins over pause.
  for (const auto& [names, action] : lists)
    for (const auto& name : *names) {
      SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
      if (sc == SDL_SCANCODE_UNKNOWN) host.report("rpg: unknown key \"" + name + "\" for the window; skipped");
      else keys_[sc] = action;
    }
  helpLines_ = helpLinesOf(options);
}

const WindowAction* WindowActions::forKey(SDL_Scancode sc) const {
  auto a = keys_.find(sc);
  return a == keys_.end() ? nullptr : &a->second;
}

WindowActions::Effect WindowActions::key(WindowAction action, bool down, bool repeat) {
  Effect e;
  if (action == WindowAction::fastForward) {
    // Acts on both press and release. Repeats find the flag already set and ask for no new pacing.
    if (down != fastForwarding_) {
      fastForwarding_ = down;
      e.repace = true;
    }
    return e;
  }
  // The other actions happen once for each press, or a held pause key would flip back and forth
  // with its repeats.
  if (!down || repeat) return e;
  switch (action) {
    case WindowAction::pause:
      pausedByKey_ = !pausedByKey_;
      e.redraw = true;
      break;
    case WindowAction::help:
      helpShown_ = !helpShown_;
      e.redraw = true;
      break;
    case WindowAction::screenshot:
      e.screenshot = true;
      break;
    case WindowAction::fastForward:
      break;
  }
  return e;
}

WindowActions::Effect WindowActions::focusLost(bool pauseWhenUnfocused) {
  Effect e;
  // The key's release may go unseen once the keyboard is elsewhere, so the speed is put back now.
  // A release that still arrives finds the flag down and does nothing.
  if (fastForwarding_) {
    fastForwarding_ = false;
    e.repace = true;
  }
  if (pauseWhenUnfocused) {
    pausedByFocus_ = true;
    e.redraw = true;
  }
  return e;
}

WindowActions::Effect WindowActions::focusGained() {
  Effect e;
  // A pause made by key outlasts this, as paused() still sees its flag.
  if (pausedByFocus_) {
    pausedByFocus_ = false;
    e.redraw = true;
  }
  return e;
}
