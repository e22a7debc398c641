// The window's settings by name, as the settings file and the command line
// give them: "scale 4" in the file is --scale 4 on the command line.
#pragma once

#include <string>
#include <vector>

#include "hosts/window/window_options.h"

// Applies one setting; false with the reason when the name is unknown or
// the value is bad.
//   scale N (1..16), fullscreen yes|no, aspect yes|no,
//   pixels sharp|nearest|integer, integer yes|no, shots DIR,
//   bind HOSTKEY [=] PCKEY (SDL's key name, then a key name of the scripts)
//   pause-key, fast-forward-key, help-key, screenshot-key KEY[, KEY...]|none
//   (the window's own keys, SDL's names), fast-forward N (2..64),
//   pause-unfocused yes|no
// Whether SDL knows a key by this name (the window's module answers).
using HostKeyCheck = bool (*)(const char* name);

// Where a setting comes from, for its messages: the option (--scale) and
// the value as given there ("W=Up"), or the settings file's name and value
// when empty; and the check of host key names, none when null.
struct SettingSource {
  std::string label;
  std::string shown;
  HostKeyCheck hostKey = nullptr;
};

bool applyWindowSetting(WindowOptions& o, const std::string& name, const std::string& value,
                        std::string& why, const SettingSource& from = {});

// Reads the settings file text: one setting a line ("name value" or
// "name = value"), blank lines and lines starting with # skipped, as is a
// UTF-8 byte-order mark before the first. A bad line is reported in
// problems as "FILE:LINE: reason; skipped"; host keys are checked by
// hostKey when given.
void readSettings(const std::string& text, const std::string& fileName, WindowOptions& o,
                  std::vector<std::string>& problems, HostKeyCheck hostKey = nullptr);

// Every setting's name (for the manual's check).
const std::vector<std::string>& settingNames();

// $XDG_CONFIG_HOME/rpg/settings, else ~/.config/rpg/settings; empty when
// neither is known.
std::string defaultSettingsPath();

// Where F12's pictures go unless the settings say: the "rpg" folder of the
// user's pictures folder ($XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs, as xdg-user-dir finds it) when that exists, else
// $XDG_DATA_HOME/rpg/screenshots (~/.local/share/rpg/screenshots). Made
// when the first picture is taken. "." when no home is known.
std::string defaultShotsFolder();
