// Running the tool programs from tests.
#pragma once

#include <string>

#include "tests/support/gamedir.h"

// Path of a program built beside the tests (rpgtool).
std::string toolPath(const std::string& name);

struct ToolRun {
  int status = -1;     // exit status; -1 when it did not exit normally
  std::string error;   // what it wrote to standard error
  std::string output;  // what it wrote to standard output
};

struct ToolRunOptions {
  std::string cwd;  // "" = here
  // When set the program may not hold more: its address space is limited
  // (RLIMIT_AS), or, under the address sanitizer, which reserves far more
  // address space than any limit, its largest allocation.
  std::size_t memoryLimit = 0;
  // When set, a program still running after this many seconds is killed
  // (SIGALRM), so that a hang fails the test instead of stopping it.
  unsigned watchdogSeconds = 0;
  // When not negative, the program's umask.
  int umask = -1;
  // When set, standard output goes there (such as /dev/full) and is not kept.
  std::string outputTo;
};

// Runs argv (no shell) and waits for it.
ToolRun runTool(const std::vector<std::string>& argv, const ToolRunOptions& options);
// rpgtool of this build with these arguments.
ToolRun runRpgtool(const std::vector<std::string>& args);
ToolRun runTool(const std::vector<std::string>& argv, const std::string& cwd = "",
                std::size_t memoryLimit = 0);

// Every regular file below dir, as relative path -> contents.
std::vector<std::pair<std::string, Bytes>> treeContents(const std::string& dir);

// The demo game as the build packs it.
inline const std::string demoGame = std::string(RPG_BUILD_DIR) + "/demo-game";
