// The window's module from outside: loaded only for a window, found where
// rpg lies, and said in rpg's words when it is missing or broken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os/png.h"
#include "tests/support/gamedir.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using Outcome = RunOutcome;

// program with args in cwd; ldDebug, when given, is the dynamic loader's
// LD_DEBUG for it (what it says goes to standard error).
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::string& cwd, const char* videoDriver, const char* ldDebug = nullptr) {
  if (ldDebug) setenv("LD_DEBUG", ldDebug, 1);
  Outcome r = runToEnd(program.c_str(), args, cwd, videoDriver);
  unsetenv("LD_DEBUG");
  return r;
}

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The loader names every file it maps; SDL and Xlib only for a window,
// libpng only for a picture (a dump).
TEST(WindowModule, OnlyAWindowLoadsSdlAndXlib) {
  TempDir dir;
  writeMinimalGame(dir / "game");
  writeFile(dir.path(), "end.script", "end\n");
  writeFile(dir.path(), "dump.script", "dump shot\nend\n");
  enum Png { notMapped, mapped, notAsked };
  const struct {
    std::vector<std::string> args;
    const char* videoDriver;
    bool window;
    Png png;
  } cases[] = {
      {{"--headless", "--game-dir", dir / "game", "--script", dir / "end.script"}, nullptr, false,
       notMapped},
      {{"--headless", "--game-dir", dir / "game"}, nullptr, false, notMapped},
      {{"--headless", "--game-dir", dir / "game", "--script", dir / "dump.script"}, nullptr, false,
       mapped},
      {{"--help"}, nullptr, false, notMapped},
      {{"--version"}, nullptr, false, notMapped},
      {{"--list-games"}, nullptr, false, notMapped},
      // The window is wanted, finds no display and ends: SDL was loaded.
      {{"--game-dir", dir / "game"}, "dummy", true, notAsked},
  };
  for (const auto& c : cases) {
    Outcome r = run(RPG_BINARY, c.args, dir.path(), c.videoDriver, "files");
    std::string what = c.args.back();
    // The loader spoke: the C library is always mapped.
    ASSERT_TRUE(says(r.err, "libc.so.6")) << what << ": " << r.err.substr(0, 500);
    EXPECT_EQ(says(r.err, "rpg-window.so"), c.window) << what;
    EXPECT_EQ(says(r.err, "libSDL2"), c.window) << what;
    EXPECT_EQ(says(r.err, "libX11"), c.window) << what;
    if (c.png != notAsked) {
      EXPECT_EQ(says(r.err, "libpng16"), c.png == mapped) << what;
    }
  }
  // The dump's picture was written through the library loaded for it.
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  ASSERT_TRUE(readRgbPng(dir / "shot.png", width, height, rgb));
  EXPECT_EQ(width * height * 3, static_cast<int>(rgb.size()));
  EXPECT_GT(width, 0);
}

// rpg copied into a folder laid out as the case says: the module is found
// beside it (a build folder) or in the library folder of its prefix (an
// install); a missing or broken one ends a window's run with status 2 and
// one line naming the file and the loader's reason, and nothing else.
TEST(WindowModule, FoundWhereRpgLiesAndSaidWhenMissingOrBroken) {
  TempDir dir;
  writeMinimalGame(dir / "game");
  const std::string module = fs::path(RPG_BINARY).parent_path() / "rpg-window.so";
  const std::string installedModule = std::string(RPG_INSTALL_LIBDIR) + "/rpg/rpg-window.so";
  const struct {
    const char* name;
    std::string program;    // below the case's folder
    std::string moduleAt;   // where a module is put, or empty
    std::string copied;     // the file put there: the module, else a few bytes of text
    std::string said;       // in the window's one line of error
    bool fifo = false;      // a FIFO put at moduleAt instead of a file
  } cases[] = {
      {"beside", "rpg", "rpg-window.so", module, "needs a display"},
      {"installed", std::string(RPG_INSTALL_GAMESDIR) + "/rpg", installedModule, module,
       "needs a display"},
      // The folder of the install is not looked in beside the program.
      {"installed-elsewhere", std::string(RPG_INSTALL_GAMESDIR) + "/rpg",
       std::string(RPG_INSTALL_GAMESDIR) + "/rpg-window.so", module,
       "cannot load the window's module {root}/" + installedModule + " ("},
      {"missing", "rpg", "", "", "cannot load the window's module {root}/rpg-window.so ("},
      {"broken", "rpg", "rpg-window.so", "", "cannot load the window's module {root}/rpg-window.so ("},
      {"no-entry", "rpg", "rpg-window.so", RPG_NOT_A_MODULE,
       "the window's module {root}/rpg-window.so has no entry point rpgWindowModule"},
      {"other-build", "rpg", "rpg-window.so", RPG_OTHER_BUILD_MODULE,
       "the window's module {root}/rpg-window.so is of another build of rpg (0.0.0, not "},
      // Refused by its type: the loader would wait in open() for a writer.
      {"fifo", "rpg", "rpg-window.so", "",
       "cannot load the window's module {root}/rpg-window.so (not a regular file: a FIFO)", true},
  };
  for (const auto& c : cases) {
    std::string root = dir / c.name;
    fs::create_directories(fs::path(root / fs::path(c.program)).parent_path());
    fs::copy_file(RPG_BINARY, root + "/" + c.program);
    if (!c.moduleAt.empty()) {
      fs::create_directories(fs::path(root + "/" + c.moduleAt).parent_path());
      if (c.fifo) mkfifo((root + "/" + c.moduleAt).c_str(), 0644);
      else if (c.copied.empty()) writeFile(root, c.moduleAt, "not a module\n");
      else fs::copy_file(c.copied, root + "/" + c.moduleAt);
    }
    std::string said = c.said;
    if (auto at = said.find("{root}"); at != std::string::npos) said.replace(at, 6, root);
    std::string program = root + "/" + c.program;
    Outcome r = run(program, {"--game-dir", dir / "game"}, dir.path(), "dummy");
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err.rfind("rpg: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_TRUE(says(r.err, said)) << c.name << ": " << r.err;
    EXPECT_TRUE(says(r.err, "--headless")) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    if (c.moduleAt.empty()) {
      EXPECT_TRUE(says(r.err, "No such file")) << r.err;
    }
    // Headless, the same program plays without any module.
    writeFile(dir.path(), "end.script", "end\n");
    Outcome headless = run(program, {"--headless", "--game-dir", dir / "game", "--script",
                                     dir / "end.script"}, dir.path(), nullptr);
    EXPECT_EQ(headless.status, 0) << c.name << ": " << headless.err;
  }
}

}  // namespace
