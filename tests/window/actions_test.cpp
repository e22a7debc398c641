// The window's own keys: which keys they are, and what pressing them holds
// and asks of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/bare_machine.h"
#include "hosts/window/actions.h"
#include "hosts/window/events.h"

namespace {

TEST(WindowActions, KeysAreFoundByTheirNamesAndAnUnknownOneIsSaidAndSkipped) {
  WindowOptions options;
  options.keys.pause = {"P"};
  options.keys.screenshot = {"NoSuchKey", "F11"};
  options.keys.help = {};
  options.fastForward = 5;
  BareHost host;
  WindowActions actions;
  actions.resolve(options, host);
  EXPECT_EQ(host.reports, "rpg: unknown key \"NoSuchKey\" for the window; skipped\n");
  ASSERT_NE(actions.forKey(SDL_SCANCODE_P), nullptr);
  EXPECT_EQ(*actions.forKey(SDL_SCANCODE_P), WindowAction::pause);
  ASSERT_NE(actions.forKey(SDL_SCANCODE_F10), nullptr);
  EXPECT_EQ(*actions.forKey(SDL_SCANCODE_F10), WindowAction::fastForward);
  ASSERT_NE(actions.forKey(SDL_SCANCODE_F11), nullptr);
  EXPECT_EQ(*actions.forKey(SDL_SCANCODE_F11), WindowAction::screenshot);
  EXPECT_EQ(actions.forKey(SDL_SCANCODE_F9), nullptr);   // the default, replaced
  EXPECT_EQ(actions.forKey(SDL_SCANCODE_F12), nullptr);  // likewise
  EXPECT_EQ(actions.forKey(SDL_SCANCODE_F1), nullptr);  // no help key
  EXPECT_EQ(actions.forKey(SDL_SCANCODE_A), nullptr);   // the PC's
  // The help names the keys there are, and only those.
  const auto& lines = actions.helpLines();
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("P             pause"));
  EXPECT_TRUE(has("F10           fast-forward x5 (held)"));
  EXPECT_FALSE(has("F1            this help"));
}

struct Press {
  WindowAction action;
  bool down, repeat;
  bool redraw, repace, screenshot;  // what it asks
  bool paused, fast, help;          // what holds after it
};

// One session of presses, in order: toggles on a press (not its repeats
// or its release), fast-forward while held.
TEST(WindowActions, PressesToggleTheirStateAndAskOnlyForWhatChanged) {
  using A = WindowAction;
  const Press presses[] = {
      {A::pause, true, false, true, false, false, true, false, false},
      {A::pause, true, true, false, false, false, true, false, false},
      {A::pause, false, false, false, false, false, true, false, false},
      {A::help, true, false, true, false, false, true, false, true},
      {A::fastForward, true, false, false, true, false, true, true, true},
      {A::fastForward, true, true, false, false, false, true, true, true},
      {A::fastForward, false, false, false, true, false, true, false, true},
      {A::screenshot, true, false, false, false, true, true, false, true},
      {A::screenshot, true, true, false, false, false, true, false, true},
      {A::pause, true, false, true, false, false, false, false, true},
      {A::help, true, false, true, false, false, false, false, false},
  };
  WindowActions actions;
  int step = 0;
  for (const Press& p : presses) {
    WindowActions::Effect e = actions.key(p.action, p.down, p.repeat);
    EXPECT_EQ(e.redraw, p.redraw) << step;
    EXPECT_EQ(e.repace, p.repace) << step;
    EXPECT_EQ(e.screenshot, p.screenshot) << step;
    EXPECT_EQ(actions.paused(), p.paused) << step;
    EXPECT_EQ(actions.fastForwarding(), p.fast) << step;
    EXPECT_EQ(actions.helpShown(), p.help) << step;
    ++step;
  }
}

// Losing the keyboard lets fast-forward go, and pauses when asked to;
// only the pause it made ends with the focus back.
TEST(WindowActions, FocusEndsFastForwardAndPausesOnlyWhenAsked) {
  WindowActions actions;
  actions.key(WindowAction::fastForward, true, false);
  WindowActions::Effect lost = actions.focusLost(false);
  EXPECT_TRUE(lost.repace);
  EXPECT_FALSE(lost.redraw);
  EXPECT_FALSE(actions.fastForwarding());
  EXPECT_FALSE(actions.paused());
  EXPECT_FALSE(actions.focusGained().redraw);

  lost = actions.focusLost(true);
  EXPECT_FALSE(lost.repace);
  EXPECT_TRUE(lost.redraw);
  EXPECT_TRUE(actions.paused());
  EXPECT_TRUE(actions.focusGained().redraw);
  EXPECT_FALSE(actions.paused());

  // Paused by the key, it stays paused when the focus comes back.
  actions.key(WindowAction::pause, true, false);
  actions.focusLost(true);
  actions.focusGained();
  EXPECT_TRUE(actions.paused());
}

// The window's events with nothing done for them but the PC's keys.
struct QuietWindow : WindowEventHandler {
  [[noreturn]] void closeRequested() override { std::abort(); }
  void windowAction(WindowAction, bool, bool) override {}
  void toggleFullscreen() override {}
  void windowChanged() override {}
  void focusLost() override {}
  void focusGained() override {}
  void pointerMoved() override {}
};

SDL_Event keyEvent(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event ev{};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.type = ev.type;
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.repeat = repeat;
  ev.key.keysym.scancode = sc;
  ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  return ev;
}

// A key pressed while paused never reaches the PC, nor its repeats or its
// release, even when these come after resuming; the next press does.
TEST(WindowActions, KeysPressedWhilePausedAreDropped) {
  WindowActions actions;
  HostKeys keys;
  QuietWindow window;
  WindowEvents events({}, nullptr, actions, keys, window);
  actions.key(WindowAction::pause, true, false);
  events.handle(keyEvent(SDL_SCANCODE_DOWN, true));
  events.handle(keyEvent(SDL_SCANCODE_DOWN, true, true));
  EXPECT_TRUE(keys.idle());
  actions.key(WindowAction::pause, true, false);
  ASSERT_FALSE(actions.paused());
  events.handle(keyEvent(SDL_SCANCODE_DOWN, true, true));
  events.handle(keyEvent(SDL_SCANCODE_DOWN, false));
  EXPECT_TRUE(keys.idle());
  events.handle(keyEvent(SDL_SCANCODE_DOWN, true));
  EXPECT_FALSE(keys.idle());
}

// So is a pad's button or stick pushed while paused.
TEST(WindowActions, PadControlsPushedWhilePausedAreDropped) {
  auto button = [](bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    ev.cbutton.type = ev.type;
    ev.cbutton.which = 3;
    ev.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    ev.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return ev;
  };
  auto stick = [](int16_t value) {
    SDL_Event ev{};
    ev.type = SDL_CONTROLLERAXISMOTION;
    ev.caxis.type = ev.type;
    ev.caxis.which = 3;
    ev.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    ev.caxis.value = value;
    return ev;
  };
  for (auto [push, letGo] : {std::pair{button(true), button(false)}, std::pair{stick(30000), stick(0)}}) {
    SCOPED_TRACE(push.type);
    WindowActions actions;
    HostKeys keys;
    QuietWindow window;
    WindowEvents events({}, nullptr, actions, keys, window);
    actions.key(WindowAction::pause, true, false);
    events.handle(push);
    EXPECT_TRUE(keys.idle());
    actions.key(WindowAction::pause, true, false);
    ASSERT_FALSE(actions.paused());
    events.handle(letGo);
    EXPECT_TRUE(keys.idle());
    events.handle(push);
    EXPECT_FALSE(keys.idle());
  }
}

}  // namespace
