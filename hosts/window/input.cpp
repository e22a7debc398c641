/*
 * Translates host input into PC key codes and characters and hands them to HostKeys as presses and
 * releases. Keyboard events try the bindings first, then makeCode and characterCode. Controller
 * events go through tables that give each control a PC key, and two maps remember which controls
 * are held and which were pushed during a pause. A HostInput owns the controllers it opened and
 * closes them when they are removed or when it is destroyed.
 */
#include "hosts/window/input.h"

#include "hosts/input/script.h"

// Several host keys may share a code, as the keypad's 8 and the up arrow share 72; isGreyKey later
// tells them apart by character.
uint8_t makeCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return letters[sc - SDL_SCANCODE_A];
  }
  // SDL numbers these keys 1 to 9 and then 0, so 1 gives 2 and 0 gives 11.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 28;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 29;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_KP_7: case SDL_SCANCODE_HOME: return 71;
    case SDL_SCANCODE_KP_8: case SDL_SCANCODE_UP: return 72;
    case SDL_SCANCODE_KP_9: case SDL_SCANCODE_PAGEUP: return 73;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_KP_4: case SDL_SCANCODE_LEFT: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_KP_6: case SDL_SCANCODE_RIGHT: return 77;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_KP_1: case SDL_SCANCODE_END: return 79;
    case SDL_SCANCODE_KP_2: case SDL_SCANCODE_DOWN: return 80;
    case SDL_SCANCODE_KP_3: case SDL_SCANCODE_PAGEDOWN: return 81;
    case SDL_SCANCODE_KP_0: case SDL_SCANCODE_INSERT: return 82;
    case SDL_SCANCODE_KP_PERIOD: case SDL_SCANCODE_DELETE: return 83;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    default: return 0;
  }
}

namespace {

bool isGreyKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_UP: case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_END:
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Works from the key's symbol and the modifier state, where makeCode works from its position.
uint8_t characterCode(SDL_Keycode key, uint16_t mod) {
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool caps = (mod & KMOD_CAPS) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  if (key >= 'a' && key <= 'z') {
    // Ctrl with a letter gives 1 to 26: Ctrl+C is 3, whatever Shift and Caps Lock say.
    if (ctrl) return static_cast<uint8_t>(key - 'a' + 1);
    // Shift and Caps Lock cancel each other: either alone gives a capital, both together a small
    // letter.
    return static_cast<uint8_t>((shift != caps) ? key - 32 : key);
  }
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_SPACE: return 32;
    default: break;
  }
  // The two strings are matched by position, so an entry added to one needs its partner at the
  // same place in the other: 1 becomes ! and / becomes ?.
  static const char plain[] = "1234567890-=[];'`\\,./";
  static const char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  for (int i = 0; plain[i]; ++i)
    if (key == plain[i]) return static_cast<uint8_t>(shift ? shifted[i] : plain[i]);
  // SDL numbers the keypad 1 to 9 and then 0, so 0 needs its own case. Without Num Lock these keys
  // give no character.
  if ((mod & KMOD_NUM) && key >= SDLK_KP_1 && key <= SDLK_KP_0)
    return static_cast<uint8_t>(key == SDLK_KP_0 ? '0' : '1' + (key - SDLK_KP_1));
  return 0;
}


namespace {

// Make codes of the keys a controller stands in for.
constexpr uint8_t enterCode = 28, escCode = 1, upCode = 72, downCode = 80, leftCode = 75,
                  rightCode = 77;
// The left stick counts as pushed past this, and as back below the lower
// value, so that it does not chatter at the edge.
constexpr int stickPush = 16000, stickRest = 8000;

// Together with the pad's id, a source is the key of the held and dropped maps. A and Start have
// their own sources though both mean Enter, so each is followed by itself.
enum PadSource {
  dpadUp, dpadDown, dpadLeft, dpadRight, buttonA, buttonB, buttonStart, buttonBack,
  stickUp, stickDown, stickLeft, stickRight,
};

// What each control of a pad is: a button stands for one PC key, each side
// of the left stick for another. The arrows as the grey keys give them.
struct PadButton {
  SDL_GameControllerButton button;
  PadSource source;
  uint8_t code, ascii;
};
const PadButton padButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, dpadUp, upCode, 0xE0},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, dpadDown, downCode, 0xE0},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, dpadLeft, leftCode, 0xE0},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, dpadRight, rightCode, 0xE0},
    {SDL_CONTROLLER_BUTTON_A, buttonA, enterCode, 13},
    {SDL_CONTROLLER_BUTTON_START, buttonStart, enterCode, 13},
    {SDL_CONTROLLER_BUTTON_B, buttonB, escCode, 27},
    {SDL_CONTROLLER_BUTTON_BACK, buttonBack, escCode, 27},
};

struct StickSide {
  PadSource source;
  uint8_t code;
};
struct PadAxis {
  SDL_GameControllerAxis axis;
  StickSide negative, positive;
};
const PadAxis padAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, {stickLeft, leftCode}, {stickRight, rightCode}},
    {SDL_CONTROLLER_AXIS_LEFTY, {stickUp, upCode}, {stickDown, downCode}},
};

}  // namespace

HostInput::HostInput(const std::vector<KeyBinding>& bindings, std::vector<std::string>* problems) {
  for (const auto& b : bindings) {
    SDL_Scancode sc = SDL_GetScancodeFromName(b.hostKey.c_str());
    uint8_t ascii = 0, scan = 0;
    if (sc == SDL_SCANCODE_UNKNOWN) {
      if (problems) problems->push_back(b.where + ": unknown host key \"" + b.hostKey + "\"; skipped");
      continue;
    }
    if (!parseKeyName(b.pcKey, ascii, scan)) {
      if (problems) problems->push_back(b.where + ": unknown PC key \"" + b.pcKey + "\"; skipped");
      continue;
    }
    // The arrows as the grey keys give them.
    if (ascii == 0) ascii = 0xE0;
    // A host key bound twice keeps the later binding.
    bindings_[sc] = {scan, ascii};
  }
}

HostInput::~HostInput() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
}

void HostInput::key(const SDL_KeyboardEvent& e, HostKeys& q) {
  bool down = e.type == SDL_KEYDOWN;
  SDL_Scancode sc = e.keysym.scancode;
  auto bound = bindings_.find(sc);
  // A bound key gives its fixed code and character, whatever modifiers are held.
  if (bound != bindings_.end()) {
    if (down) q.press(bound->second.code, bound->second.ascii);
    else q.release(bound->second.code);
    return;
  }
  uint8_t code = makeCode(sc);
  if (code == 0) return;
  if (!down) {
    q.release(code);
    return;
  }
  uint8_t ascii = characterCode(e.keysym.sym, e.keysym.mod);
  // Ctrl, both Shifts, Alt, Caps Lock, Num Lock and Scroll Lock, by make code.
  bool modifier = code == 29 || code == 42 || code == 54 || code == 56 || code == 58 ||
                  code == 69 || code == 70;
  // The up arrow thus gives 72 with 0xE0, while the keypad's 8 without Num Lock gives 72 with 0.
  if (ascii == 0 && isGreyKey(sc)) ascii = 0xE0;
  // Shift states make no buffer entry.
  q.press(code, ascii, !modifier);
}

void HostInput::pad(std::pair<SDL_JoystickID, int> control, bool down, bool paused, PcKey key,
                    HostKeys& q) {
  // A control not seen before starts as not dropped. The flag is set by a push during a pause and
  // cleared only by the release, which is swallowed too; a control held since before the pause
  // still has its release passed on.
  bool& dropped = padDropped_[control];
  if (down && paused) dropped = true;
  if (dropped) {
    if (!down) dropped = false;
    return;
  }
  if (down) q.press(key.code, key.ascii);
  else q.release(key.code);
}

bool HostInput::controller(const SDL_Event& e, HostKeys& q, bool paused) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // An added event carries a device index, but the later events carry the instance id, so the
      // map is keyed by the id.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) return true;
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      // SDL counts the opens of a controller; closing here gives back the extra one and leaves the
      // first in use.
      if (controllers_.count(id)) SDL_GameControllerClose(c);
      else controllers_[id] = c;
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(e.cdevice.which);
      if (it == controllers_.end()) return true;
      SDL_GameControllerClose(it->second);
      controllers_.erase(it);
      // SDL has already sent the releases of what it held.
      for (auto* held : {&padDown_, &padDropped_})
        for (auto p = held->begin(); p != held->end();) {
          // erase returns the entry after the removed one, so the iterator moves on only in the
          // other branch.
          if (p->first.first == e.cdevice.which) p = held->erase(p);
          else ++p;
        }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      for (const PadButton& p : padButtons) {
        if (e.cbutton.button != p.button) continue;
        bool& held = padDown_[{e.cbutton.which, p.source}];
        // Only a change is passed on, so a repeated report of the same state presses nothing
        // twice.
        if (held != down) {
          held = down;
          pad({e.cbutton.which, p.source}, down, paused, {p.code, p.ascii}, q);
        }
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      int v = e.caxis.value;
      for (const PadAxis& p : padAxes) {
        if (e.caxis.axis != p.axis) continue;
        // The negative side, then the positive side, each with its hysteresis.
        for (auto [side, pushed] : {std::pair{p.negative, -v}, std::pair{p.positive, v}}) {
          bool& held = padDown_[{e.caxis.which, side.source}];
          // Pushed right to 17000 the stick presses the right arrow, at 10000 it still holds it,
          // and at 7000 it lets go. A side at rest needs more than 16000 to count, so 10000 alone
          // presses nothing.
          bool now = held ? pushed > stickRest : pushed > stickPush;
          if (now == held) continue;
          held = now;
          pad({e.caxis.which, side.source}, now, paused, {side.code, 0xE0}, q);
        }
      }
      return true;
    }
    default:
      return false;
  }
}
