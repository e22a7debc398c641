// A game controller as the PC's keyboard, driven through SDL's game
// controller path by a virtual joystick: no hardware needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/bare_machine.h"
#include "hosts/input/hostkeys.h"
#include "hosts/window/input.h"

namespace {

// A PC whose keyboard is fed by the host keys at its hooks, as the window's is.
class PadMachine : public BareMachine {
 public:
  // Both halves of a test meet here: pump() puts controller events in, and the two hooks below
  // pass them on when the PC polls for a key or reads a port.
  HostKeys keys;

 protected:
  void onEmptyKeyPoll() override { keys.emptyPoll(*this); }
  void onPortRead() override { keys.portRead(*this); }
};

class Gamepad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // The pad is attached with as many axes and buttons as SDL's enums name, so every
    // SDL_CONTROLLER_ constant used below is a valid index on it.
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    // Attaching only queues a device event. input_ opens the pad when this pump delivers it, so
    // the count below would still be 0 without it.
    pump();
    ASSERT_EQ(input_->controllersOpen(), 1);
  }
  void TearDown() override {
    if (joystick_) SDL_JoystickClose(joystick_);
    input_.reset();  // its controllers are closed before SDL is
    SDL_Quit();
  }
  // SDL_PollEvent also updates the joysticks, so a state set on the virtual pad just before
  // becomes an event within this same loop. A setter without a pump leaves the PC unaware of the
  // change.
  void pump() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) input_->controller(ev, pc_.keys);
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    pump();
  }
  void axis(SDL_GameControllerAxis a, int16_t v) {
    SDL_JoystickSetVirtualAxis(joystick_, a, v);
    pump();
  }

  int index_ = -1;
  // Null before SetUp has opened the pad and again after a test has closed it; TearDown relies on
  // that to avoid closing it twice.
  SDL_Joystick* joystick_ = nullptr;
  std::unique_ptr<HostInput> input_ = std::make_unique<HostInput>(std::vector<KeyBinding>{}, nullptr);
  PadMachine pc_;
};

struct ButtonCase {
  const char* name;
  SDL_GameControllerButton button;
  // The code of the press; the release is the same with bit 7 set, so 72 becomes 200.
  uint8_t code;
  std::string text;
};

// The arrows' texts begin with a zero byte, so their length is given: built from the bare literal,
// the string would end at that byte and be empty.
const ButtonCase buttonCases[] = {
    {"DpadUp", SDL_CONTROLLER_BUTTON_DPAD_UP, 72, std::string("\0H", 2)},
    {"DpadDown", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 80, std::string("\0P", 2)},
    {"DpadLeft", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 75, std::string("\0K", 2)},
    {"DpadRight", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 77, std::string("\0M", 2)},
    {"A", SDL_CONTROLLER_BUTTON_A, 28, "\r"},
    {"Start", SDL_CONTROLLER_BUTTON_START, 28, "\r"},
    {"B", SDL_CONTROLLER_BUTTON_B, 1, "\x1b"},
    {"Back", SDL_CONTROLLER_BUTTON_BACK, 1, "\x1b"},
};

TEST_F(Gamepad, ButtonsActAsTheirKeysOnThePortAndInTheBuffer) {
  for (const ButtonCase& c : buttonCases) {
    SCOPED_TRACE(c.name);
    button(c.button, true);
    EXPECT_EQ(pc_.readKeyboardPort(), c.code);
    EXPECT_EQ(pc_.pollKey(), c.text);
    EXPECT_EQ(pc_.pollKey(), "");  // one press, one key
    button(c.button, false);
    EXPECT_EQ(pc_.readKeyboardPort(), c.code | 0x80);
  }
}

TEST_F(Gamepad, TheLeftStickIsTheArrowsPastItsDeadZone) {
  axis(SDL_CONTROLLER_AXIS_LEFTX, 6000);  // inside the dead zone: nothing
  EXPECT_EQ(pc_.readKeyboardPort(), 0);
  axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  EXPECT_EQ(pc_.readKeyboardPort(), 77);
  EXPECT_EQ(pc_.pollKey(), std::string("\0M", 2));
  // 12000 is tried only on the way back from 30000: a stick already past the dead zone keeps its
  // arrow down at this value.
  axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);  // easing back a little still holds
  EXPECT_EQ(pc_.readKeyboardPort(), 77);
  axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_EQ(pc_.readKeyboardPort(), 77 | 0x80);
  // The lowest 16-bit value has no positive counterpart, so this also covers code that takes the
  // axis's magnitude. Negative Y is up.
  axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(pc_.readKeyboardPort(), 72);
  axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(pc_.readKeyboardPort(), 72 | 0x80);
}

TEST_F(Gamepad, UnpluggedPadLetsGo) {
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  ASSERT_EQ(pc_.readKeyboardPort(), 77);
  // The button is still down here and the test never lets it go, so the release read at the end
  // has to come from the unplugging.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0) << SDL_GetError();
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  pump();
  EXPECT_EQ(input_->controllersOpen(), 0);
  EXPECT_EQ(pc_.readKeyboardPort(), 77 | 0x80);  // Right no longer held
}

}  // namespace
