/*
 * Shows the machine's 320 by 200 palette screen in an SDL window, keeps it to 70 frames a second
 * and turns SDL key events into PC scan codes and characters. A frame runs through onFrame, which
 * draws with present, drains the event queue through pumpEvents and handleKey, and then waits
 * until the frame is due. Console text is drawn by ttyPut into the same screen memory, so it goes
 * out through present as well. open has to succeed before anything is drawn, since present needs
 * the renderer and texture made there.
 */
#include "machine/sdl/sdl_machine.h"

#include "machine/stopsignals.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>

#include "machine/romfont.h"

// Keeps the SDL types out of the header. The pointers stay null until open fills them, which tells
// the destructor what there is to release.
struct SdlMachine::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t pixels[pageBytes];
};

namespace {

// PC keyboard set 1 make codes by SDL scancode; 0 = a key the PC lacks.
uint8_t makeCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return letters[sc - SDL_SCANCODE_A];
  }
  // SDL orders this row 1 to 9 and then 0, so 1 gives 2 and 0 gives 2 + 9 = 11.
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

// True for the cursor keys outside the keypad. makeCode gives both sets the same codes, 72 for Up
// and for keypad 8, so handleKey needs this to tell them apart.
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

// The character code the BIOS gives a key, US layout; 0 for none.
uint8_t characterCode(SDL_Keycode key, uint16_t mod) {
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool caps = (mod & KMOD_CAPS) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  // Ctrl wins over shift, so Ctrl+C gives 3. Shift and caps lock cancel each other: with both on,
  // the letter stays small.
  if (key >= 'a' && key <= 'z') {
    if (ctrl) return static_cast<uint8_t>(key - 'a' + 1);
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
  static const char plain[] = "1234567890-=[];'`\\,./";
  static const char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  // The two strings are read at the same index, so they must keep the same length and order.
  for (int i = 0; plain[i]; ++i)
    if (key == plain[i]) return static_cast<uint8_t>(shift ? shifted[i] : plain[i]);
  // Keypad digits count only with num lock on. SDL places keypad 0 after keypad 9, hence its
  // separate case.
  if ((mod & KMOD_NUM) && key >= SDLK_KP_1 && key <= SDLK_KP_0)
    return static_cast<uint8_t>(key == SDLK_KP_0 ? '0' : '1' + (key - SDLK_KP_1));
  return 0;
}

}  // namespace

SdlMachine::SdlMachine(const SdlOptions& options) : options_(options), impl_(new Impl) {}

SdlMachine::~SdlMachine() {
  // The texture and renderer go before the window they belong to. The null tests matter when open
  // failed halfway, as it leaves its cleanup to this destructor.
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  SDL_Quit();
  delete impl_;
}

bool SdlMachine::open(std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL applies this hint when a texture is created, so it must come before SDL_CreateTexture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
  int w = 320 * options_.scale, h = (options_.aspect ? 240 : 200) * options_.scale;
  uint32_t flags = SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  impl_->window = SDL_CreateWindow("rpg", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!impl_->window) {
    error = SDL_GetError();
    return false;
  }
  impl_->renderer = SDL_CreateRenderer(impl_->window, -1, 0);
  if (!impl_->renderer) {
    error = SDL_GetError();
    return false;
  }
  impl_->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, 320, 200);
  if (!impl_->texture) {
    error = SDL_GetError();
    return false;
  }
  // The clock starts after the set-up, so that onFrame does not count the time spent opening the
  // window as lateness.
  startTicks_ = SDL_GetPerformanceCounter();
  frameBase_ = frame();
  present();
  return true;
}

uint32_t SdlMachine::timeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Hundredths of a second since local midnight: 01:02:03.45 is 3723 seconds and gives 372345.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               ts.tv_nsec / 10000000);
}

void SdlMachine::present() {
  const auto& dac = dacRegisters();
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t v = dac[i * 3 + k];
      // Widens a 6-bit level to 8 bits by repeating its top bits at the bottom: 63 becomes 252 | 3
      // = 255 and 0 stays 0. The shift alone would stop at 252, short of full white.
      c[k] = (v << 2) | (v >> 4);
    }
    colours[i] = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
  }
  const uint8_t* s = screen();
  for (int i = 0; i < pageBytes; ++i) impl_->pixels[i] = colours[s[i]];
  SDL_UpdateTexture(impl_->texture, nullptr, impl_->pixels, 320 * 4);

  // Largest picture of the right shape that fits the window, centred.
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(impl_->renderer, &ww, &wh);
  int shapeH = options_.aspect ? 240 : 200;
  SDL_Rect dst;
  // Compares the two shapes by cross-multiplying, which avoids fractions. A 1920 by 1080 window
  // with aspect on has 460800 > 345600, so it is too wide: the picture becomes 1440 by 1080 and
  // starts at x = 240.
  if (ww * shapeH > wh * 320) {
    dst.h = wh;
    dst.w = wh * 320 / shapeH;
  } else {
    dst.w = ww;
    dst.h = ww * shapeH / 320;
  }
  dst.x = (ww - dst.w) / 2;
  dst.y = (wh - dst.h) / 2;
  SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, &dst);
  SDL_RenderPresent(impl_->renderer);
}

void SdlMachine::handleKey(const void* ev, bool down) {
  const auto& key = static_cast<const SDL_Event*>(ev)->key;
  SDL_Scancode sc = key.keysym.scancode;
  // Alt+Enter belongs to the window: it returns before this press reaches the keyboard port or the
  // key buffer.
  if (down && sc == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT)) {
    bool full = SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(impl_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  uint8_t code = makeCode(sc);
  if (code == 0) return;
  // A release is the make code with the top bit set, so Escape goes from 1 to 129. It changes the
  // port only and puts nothing in the buffer.
  if (!down) {
    setKeyboardPort(static_cast<uint8_t>(code | 0x80));
    return;
  }
  setKeyboardPort(code);
  anyKeyPressed_ = true;
  uint8_t ascii = characterCode(key.keysym.sym, key.keysym.mod);
  bool modifier = code == 29 || code == 42 || code == 54 || code == 56 || code == 58 ||
                  code == 69 || code == 70;
  if (modifier) return;  // shift states make no buffer entry
  // The 0xE0 marks a cursor key; the keypad key with the same scan code keeps 0 when num lock is
  // off.
  if (ascii == 0 && isGreyKey(sc)) ascii = 0xE0;
  typeKey(ascii, code);
}

void SdlMachine::pumpEvents() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        // Closing the window ends the run; files are closed on the way out.
        exitProcess(0);
      case SDL_KEYDOWN:
        handleKey(&ev, true);
        break;
      case SDL_KEYUP:
        handleKey(&ev, false);
        break;
      default:
        break;
    }
  }
}

void SdlMachine::onFrame() {
  present();
  pumpEvents();
  uint64_t freq = SDL_GetPerformanceFrequency();
  // Counted from the base and not from the previous frame, so that rounding and late wake-ups do
  // not add up. Seven frames after the base are due a tenth of a second after startTicks_.
  uint64_t due = startTicks_ + (frame() - frameBase_) * freq / 70;
  uint64_t now = SDL_GetPerformanceCounter();
  if (now > due + freq / 10) {
    // Far behind (a launched program ran, the window was dragged): start
    // counting anew instead of racing to catch up.
    startTicks_ = now;
    frameBase_ = frame();
    return;
  }
  while (now < due) {
    uint64_t ms = (due - now) * 1000 / freq;
    // Sleeps one millisecond short because SDL_Delay can overrun, then watches the counter for the
    // rest: with 14 ms left it sleeps 13.
    if (ms > 1) SDL_Delay(static_cast<uint32_t>(ms - 1));
    now = SDL_GetPerformanceCounter();
  }
}

void SdlMachine::ttyPut(uint8_t c) {
  if (c == '\r') {
    ttyColumn_ = 0;
    return;
  }
  // A line feed moves down and keeps the column; only a carriage return goes back to 0. The wrap
  // waits for the next character after column 39, so a full line followed by CR LF leaves no blank
  // line.
  if (c == '\n' || ttyColumn_ >= 40) {
    ttyColumn_ = c == '\n' ? ttyColumn_ : 0;
    if (++ttyRow_ == 25) {
      uint8_t* s = screen();
      // Scrolls up one text row of 8 pixel lines. Copying forward works although the ranges
      // overlap, because the target lies below the source in memory.
      std::copy(s + 320 * 8, s + pageBytes, s);
      std::fill(s + pageBytes - 320 * 8, s + pageBytes, 0);
      ttyRow_ = 24;
    }
    if (c == '\n') return;
  }
  uint8_t* s = screen();
  // A glyph is 8 bytes, one per pixel line with the top bit leftmost. The mask keeps the index
  // within 128 characters, and unset bits are painted 0, covering the picture behind.
  const uint8_t* glyph = romFont8x8 + 8 * (c & 127);
  for (int j = 0; j < 8; ++j)
    for (int b = 0; b < 8; ++b)
      s[(ttyRow_ * 8 + j) * 320 + ttyColumn_ * 8 + b] = (glyph[j] & (0x80 >> b)) ? 15 : 0;
  ++ttyColumn_;
  noteDrawn();
}

void SdlMachine::consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // Standard output gets the text in either mode; the window gets it only when there is a graphics
  // screen to draw on.
  if (!inGraphicsMode()) return;
  // Text in colour 15 on 0; those two registers are set so that the message
  // can be read whatever the palette was.
  dacWriteIndex(0);
  for (int i = 0; i < 3; ++i) dacWrite(0);
  dacWriteIndex(15);
  for (int i = 0; i < 3; ++i) dacWrite(63);
  for (char c : text) ttyPut(static_cast<uint8_t>(c));
  present();
}

void SdlMachine::waitForAnyKey() {
  // The pause and the draining loop discard keys struck before the message could be read, so that
  // they do not answer it.
  SDL_Delay(300);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) return;
  }
  flushKeyboard();
  anyKeyPressed_ = false;
  while (!anyKeyPressed_ && !stopSignal()) {
    // The 50 ms limit lets the loop notice a stop signal and redraw the window with no events
    // arriving. The key is taken here without handleKey, so it never enters the key buffer.
    if (SDL_WaitEventTimeout(&ev, 50)) {
      if (ev.type == SDL_QUIT) return;
      if (ev.type == SDL_KEYDOWN) anyKeyPressed_ = true;
    }
    present();
  }
}

void SdlMachine::restoreTextMode() {
  Machine::restoreTextMode();
  // The window is only hidden; the destructor destroys it. It is null when open did not get that
  // far.
  if (impl_->window) SDL_HideWindow(impl_->window);
}
