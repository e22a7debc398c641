/*
 * Turns setting names and text values into fields of a WindowOptions, and works out where the
 * settings file and the screenshots live by default. readSettings splits a file's text into name
 * and value pairs and hands each to applyWindowSetting, which checks the value, stores it or gives
 * the reason for refusal. Settings apply in the order read, so a later scalar or key list replaces
 * an earlier one, while each bind adds to the list. The path functions at the end depend only on
 * the environment and the user's folders file.
 */
#include "app/settings.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "hosts/input/script.h"
#include "os/files/fileio.h"
#include "os/files/optionfiles.h"
#include "os/quoted.h"

namespace {

// Stripping "\r" as well lets files with CRLF line ends read like others. An all-blank string must
// return early, since substr from npos would throw.
std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The words match in lower case only. On any other word out keeps its value, so a caller may pass
// the option field itself.
bool parseYesNo(const std::string& v, bool& out) {
  if (v == "yes" || v == "on" || v == "true" || v == "1") out = true;
  else if (v == "no" || v == "off" || v == "false" || v == "0") out = false;
  else return false;
  return true;
}

// The list of window keys a setting names, or none.
std::vector<std::string>* windowKeys(WindowKeys& keys, const std::string& name) {
  if (name == "pause-key") return &keys.pause;
  if (name == "fast-forward-key") return &keys.fastForward;
  if (name == "help-key") return &keys.help;
  if (name == "screenshot-key") return &keys.screenshot;
  // Null lets the chain in applyWindowSetting go on to the names it tests after the key lists.
  return nullptr;
}

}  // namespace

// Each branch checks the whole value before it stores anything, so a false return leaves o as it
// was. why is written only on failure.
bool applyWindowSetting(WindowOptions& o, const std::string& name, const std::string& value,
                        std::string& why, const SettingSource& from) {
  auto bad = [&](const char* expected) {
    why = "bad " + (from.label.empty() ? name : from.label) + " " +
          quoted(from.label.empty() ? value : from.shown) + " (" + expected + ")";
    return false;
  };
  // SDL's names of the keys; every unknown one named.
  auto unknownKeys = [&](const std::vector<std::string>& keys) {
    std::string unknown;
    // Without a check function no name counts as unknown, so host keys are then accepted as
    // written.
    if (from.hostKey)
      for (const auto& k : keys)
        if (!from.hostKey(k.c_str())) unknown += (unknown.empty() ? "" : ", ") + quoted(k);
    return unknown;
  };
  const char* sdlNames = "SDL's key names, as in \"W\", \"Keypad 5\", \"Left Shift\"";
  if (name == "scale") {
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first character that is no digit, so the end must be reached too:
    // "4x" parses as 4 but is refused. A number too large for int is caught by ec.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 16)
      return bad("1 to 16");
    o.scale = n;
  } else if (name == "fullscreen" || name == "aspect" || name == "integer") {
    // "integer" writes the same field as "pixels", so the later of the two wins: "integer no"
    // after "pixels nearest" leaves sharp.
    bool on = false;
    if (!parseYesNo(value, on)) return bad("yes or no");
    if (name == "fullscreen") o.fullscreen = on;
    else if (name == "aspect") o.aspect = on;
    else o.pixels = on ? PixelMode::integer : PixelMode::sharp;
  } else if (name == "pixels") {
    if (value == "sharp") o.pixels = PixelMode::sharp;
    else if (value == "nearest") o.pixels = PixelMode::nearest;
    else if (value == "integer") o.pixels = PixelMode::integer;
    else return bad("sharp, nearest or integer");
  } else if (name == "fast-forward") {
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 2 || n > 64)
      return bad("2 to 64");
    o.fastForward = n;
  } else if (name == "pause-unfocused") {
    if (!parseYesNo(value, o.pauseWhenUnfocused)) return bad("yes or no");
  } else if (auto keys = windowKeys(o.keys, name)) {
    // SDL's key names, separated by commas; "none" for no key.
    std::vector<std::string> list;
    if (value != "none") {
      std::size_t at = 0;
      // The <= gives a last, empty piece for an empty value or a trailing comma: "P," has size 2,
      // at becomes 2, and the empty key is refused.
      while (at <= value.size()) {
        std::size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        std::string key = trim(value.substr(at, comma - at));
        if (key.empty()) return bad("key names separated by commas, or none");
        list.push_back(key);
        at = comma + 1;
      }
    }
    if (std::string unknown = unknownKeys(list); !unknown.empty())
      return bad(("unknown key " + unknown + "; " + sdlNames).c_str());
    *keys = list;
  } else if (name == "shots") {
    if (value.empty()) return bad("a folder");
    o.shots = value;
  } else if (name == "bind") {
    // The PC key is the last word; SDL's host key names may have blanks.
    std::size_t blank = value.find_last_of(" \t");
    if (blank == std::string::npos) return bad("a host key and a PC key, as in \"bind W Up\"");
    KeyBinding b;
    b.hostKey = trim(value.substr(0, blank));
    // "bind Keypad 5 = Enter" as well as "bind Keypad 5 Enter".
    if (b.hostKey.size() > 1 && b.hostKey.back() == '=') b.hostKey = trim(b.hostKey.substr(0, b.hostKey.size() - 1));
    b.pcKey = value.substr(blank + 1);
    if (b.hostKey.empty()) return bad("a host key and a PC key, as in \"bind W Up\"");
    uint8_t ascii = 0, scan = 0;
    // The codes are thrown away; the call only proves the name valid, and the binding keeps the
    // name itself.
    if (!parseKeyName(b.pcKey, ascii, scan))
      return bad(("unknown PC key " + quoted(b.pcKey) + "; the scripts' key names, as in \"Up\", \"Enter\", \"y\"").c_str());
    if (std::string unknown = unknownKeys({b.hostKey}); !unknown.empty())
      return bad(("unknown host key " + unknown + "; " + sdlNames).c_str());
    // A default origin, which readSettings replaces with the file and line.
    b.where = "--bind";
    o.bindings.push_back(b);
  } else {
    why = "unknown setting " + quoted(name);
    return false;
  }
  return true;
}

// These repeat by hand the names applyWindowSetting tests, so a new setting belongs in both.
const std::vector<std::string>& settingNames() {
  static const std::vector<std::string> names = {
      "scale", "fullscreen", "aspect", "pixels", "integer", "shots", "bind", "pause-key",
      "fast-forward-key", "help-key", "screenshot-key", "fast-forward", "pause-unfocused"};
  return names;
}

void readSettings(const std::string& text, const std::string& fileName, WindowOptions& o,
                  std::vector<std::string>& problems, HostKeyCheck hostKey) {
  const std::string bom = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first setting's name.
  std::istringstream in(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
  std::string line;
  // The count also advances over skipped lines, so reported numbers match the file's own.
  for (int number = 1; std::getline(in, line); ++number) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::string where = fileName + ":" + std::to_string(number);
    // For "scale = 4" the name ends at 5, the rest trims to "= 4", and dropping one "=" leaves
    // "4". A name alone gives an empty value.
    std::size_t end = t.find_first_of(" \t=");
    std::string name = t.substr(0, end);
    std::string value = end == std::string::npos ? "" : trim(t.substr(end));
    if (!value.empty() && value[0] == '=') value = trim(value.substr(1));
    std::string why;
    // A larger count afterwards shows that this line added a binding, whose origin is then set.
    std::size_t bindings = o.bindings.size();
    if (!applyWindowSetting(o, name, value, why, {{}, {}, hostKey})) {
      problems.push_back(where + ": " + why + "; skipped");
      continue;
    }
    if (o.bindings.size() > bindings) o.bindings.back().where = where;
  }
}

std::string defaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG rule: a relative folder there is to be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/rpg/settings";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/rpg/settings";
  return {};
}

namespace {

// Unset, empty and relative values all come back empty, so callers need one test.
std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a path in quotes,
// absolute or from $HOME.
std::string picturesFromUserDirs(const std::string& home) {
  std::string config = absoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // A file that cannot be read names no folder, as a missing one.
  std::string text;
  if (!readOptionFile(config + "/user-dirs.dirs", "the user's folders", maxSettingsBytes, text).ok())
    return {};
  std::istringstream in(text);
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::size_t end = line.rfind('"');
    // With nothing between the quotes, or no closing quote, the last quote lies no further than
    // the key's end. Past this check value has at least one character, which value[0] below relies
    // on.
    if (end <= key.size()) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // Five characters are dropped, not six, to keep the slash: "$HOME/Pictures" becomes home +
    // "/Pictures".
    if (value.compare(0, 6, "$HOME/") == 0) return home + value.substr(5);
    return value[0] == '/' ? value : std::string();
  }
  return {};
}

}  // namespace

// The pictures folder itself must exist; its "rpg" subfolder need not. Without a usable one the
// data folder is taken, existing or not.
std::string defaultShotsFolder() {
  std::string home = absoluteEnv("HOME");
  std::string pictures = absoluteEnv("XDG_PICTURES_DIR");
  if (pictures.empty() && !home.empty()) pictures = picturesFromUserDirs(home);
  // user-dirs.dirs names the home itself for a folder the user does not want.
  if (!pictures.empty() && pictures != home && isHostFolder(pictures))
    return pictures + "/rpg";
  std::string data = absoluteEnv("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = home + "/.local/share";
  return data.empty() ? "." : data + "/rpg/screenshots";
}
