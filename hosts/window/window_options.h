// How the window shows the PC: the settings of the window machine, filled
// from the settings file and the command line.
#pragma once

#include <string>
#include <vector>

enum class PixelMode {
  sharp,    // whole-multiple prescale, then filtered to the window: even rows, crisp edges
  nearest,  // plain nearest neighbour to the window's size
  integer,  // the largest whole multiple that fits, letterboxed
};

// A host key that acts as a PC key ("W" as "Up"). where names the
// settings line, for the message when the host key is unknown.
struct KeyBinding {
  std::string hostKey;
  std::string pcKey;
  std::string where;
};

// The window's own keys, SDL's key names; none of them reaches the game.
struct WindowKeys {
  std::vector<std::string> pause = {"Pause", "F9"};
  std::vector<std::string> fastForward = {"F10"};  // while held
  std::vector<std::string> help = {"F1"};
  std::vector<std::string> screenshot = {"F12"};
};

struct WindowOptions {
  int scale = 3;            // window size in multiples of 320 x 240 (or 320 x 200)
  bool aspect = true;       // pixels 1.2 times as tall as wide, as on a 4:3 monitor
  bool fullscreen = false;  // Alt+Enter toggles
  PixelMode pixels = PixelMode::sharp;
  std::string shots = ".";  // where F12 writes its pictures
  std::vector<KeyBinding> bindings;
  WindowKeys keys;
  int fastForward = 8;              // the PC's frames run this many times as fast
  bool pauseWhenUnfocused = false;  // pause while another window has the keyboard
  std::string title = "rpg";  // the window's title: the game's name
  std::string record;         // --record: the script file, empty for none
  std::string replayCommand;  // the headless options that replay the session
};
