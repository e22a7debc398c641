// The window's settings: the file's lines, their names and values, and
// the bad lines that are reported and skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/support/gamedir.h"

namespace {

// One text mixes the plain "name value" form with "name = value", a comment, a blank line and a
// CRLF ending. The two binds show that a host key may hold a space: "Keypad 5 = Enter" splits into
// "Keypad 5" and "Enter".
TEST(Settings, ReadsEveryNameInBothForms) {
  WindowOptions o;
  std::vector<std::string> problems;
  readSettings("# mine\n\nscale 4\nfullscreen = yes\r\naspect no\npixels = nearest\n"
               "shots /tmp/shots\nbind W Up\nbind Keypad 5 = Enter\n",
               "s", o, problems);
  // The message is evaluated only when the check fails, so problems[0] is read only when there is
  // an entry.
  EXPECT_TRUE(problems.empty()) << problems[0];
  EXPECT_EQ(o.scale, 4);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FALSE(o.aspect);
  EXPECT_EQ(o.pixels, PixelMode::nearest);
  EXPECT_EQ(o.shots, "/tmp/shots");
  ASSERT_EQ(o.bindings.size(), 2u);
  EXPECT_EQ(o.bindings[0].hostKey, "W");
  EXPECT_EQ(o.bindings[0].pcKey, "Up");
  EXPECT_EQ(o.bindings[0].where, "s:8");
  EXPECT_EQ(o.bindings[1].hostKey, "Keypad 5");
  EXPECT_EQ(o.bindings[1].pcKey, "Enter");
}

TEST(Settings, BadLinesAreReportedWithTheirNumberAndSkipped) {
  WindowOptions o;
  std::vector<std::string> problems;
  readSettings("scale 2\nscale 99\ncolour blue\nfullscreen maybe\npixels soft\nbind W\n"
               "integer yes\nshots\n",
               "/home/u/.config/rpg/settings", o, problems);
  // An ASSERT, because the loop below indexes six entries.
  ASSERT_EQ(problems.size(), 6u);
  const char* lines[] = {":2: bad scale", ":3: unknown setting \"colour\"", ":4: bad fullscreen",
                         ":5: bad pixels", ":6: bad bind", ":8: bad shots"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NE(problems[i].find(lines[i]), std::string::npos) << problems[i];
    EXPECT_NE(problems[i].find("skipped"), std::string::npos) << problems[i];
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(problems[i].rfind("/home/u/.config/rpg/settings:", 0), 0u) << problems[i];
  }
  // The good lines around them hold.
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.pixels, PixelMode::integer);
}

// The window's own keys: lists of SDL's names, "none", the multiple and
// the focus pause; bad values leave the defaults.
TEST(Settings, TheWindowsOwnKeysAreListsOfKeyNames) {
  WindowOptions o;
  std::vector<std::string> problems;
  // The bad lines come after good ones for the same names, so each must leave the earlier value
  // alone: 1 and 65 leave the multiple at 4, the empty item in "F9,,F8" rejects that whole list,
  // and a bare help-key leaves the list that "none" emptied.
  readSettings("pause-key = Pause, Keypad 0\nfast-forward-key Tab\nhelp-key none\n"
               "screenshot-key F11,F12\nfast-forward 4\npause-unfocused yes\n"
               "fast-forward 1\nfast-forward 65\npause-key F9,,F8\nhelp-key\n",
               "s", o, problems);
  // The list replaces the default one, as F9 is gone from it. The space after the comma is
  // dropped, the one inside "Keypad 0" kept.
  EXPECT_EQ(o.keys.pause, (std::vector<std::string>{"Pause", "Keypad 0"}));
  EXPECT_EQ(o.keys.fastForward, std::vector<std::string>{"Tab"});
  EXPECT_TRUE(o.keys.help.empty());
  EXPECT_EQ(o.keys.screenshot, (std::vector<std::string>{"F11", "F12"}));
  EXPECT_EQ(o.fastForward, 4);
  EXPECT_TRUE(o.pauseWhenUnfocused);
  ASSERT_EQ(problems.size(), 4u);
  const char* lines[] = {":7: bad fast-forward", ":8: bad fast-forward", ":9: bad pause-key",
                         ":10: bad help-key"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NE(problems[i].find(lines[i]), std::string::npos) << problems[i];
  // Options that no file has touched show the defaults.
  WindowOptions plain;
  EXPECT_EQ(plain.keys.pause, (std::vector<std::string>{"Pause", "F9"}));
  EXPECT_EQ(plain.fastForward, 8);
}

TEST(Settings, TheFileLivesInTheXdgConfigurationFolder) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate what getenv returned; afterwards the old
  // pointers serve only as null checks.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(defaultSettingsPath(), "/cfg/rpg/settings");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(defaultSettingsPath(), "/home/u/.config/rpg/settings");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(defaultSettingsPath(), "/home/u/.config/rpg/settings");
  // No else is needed, since the variable was unset just above.
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

// F12's folder: the pictures folder that user-dirs.dirs names when it
// exists, else the data folder's. A user-dirs.dirs that is not a regular
// file names nothing, and is never waited on.
TEST(Settings, TheShotsFolderIsThePicturesFolderUserDirsNames) {
  struct Case {
    const char* name;
    const char* userDirs;  // null: a FIFO nobody writes
    bool picturesExist;
    bool inPictures;
  };
  // The folder exists in the last two cases, so only what user-dirs.dirs says, or that it is a
  // FIFO, can turn the result to the data folder.
  const Case cases[] = {
      {"names an existing folder", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n",
       true, true},
      {"names a missing folder", "XDG_PICTURES_DIR=\"$HOME/Pics\"\n", false, false},
      {"names no pictures folder", "XDG_MUSIC_DIR=\"$HOME/Pics\"\n", true, false},
      {"is a FIFO", nullptr, true, false},
  };
  // The optional keeps a variable that was unset apart from one set to an empty string.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_PICTURES_DIR"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    // Cleared so that the paths derive from each case's HOME and not from the environment of
    // whoever runs the tests.
    unsetenv(name);
  }
  for (const auto& c : cases) {
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    if (c.userDirs) writeFile(home.path(), ".config/user-dirs.dirs", std::string(c.userDirs));
    else {
      // This file is there only to make .config exist, as mkfifo creates no parent folders.
      writeFile(home.path(), ".config/other", std::string());
      // Opening a FIFO to read normally blocks until a writer comes, so a plain open of it would
      // hang the test here.
      ASSERT_EQ(mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    }
    if (c.picturesExist) writeFile(home.path(), "Pics/other", std::string());
    EXPECT_EQ(defaultShotsFolder(),
              c.inPictures ? home / "Pics/rpg" : home / ".local/share/rpg/screenshots")
        << c.name;
  }
  for (const auto& [name, value] : saved)
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

}  // namespace
