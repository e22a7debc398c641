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

// Runs argv (no shell) in directory cwd ("" = here) and waits for it. With
// memoryLimit the program may not hold more: its address space is limited
// (RLIMIT_AS), or, under the address sanitizer, which reserves far more
// address space than any limit, its largest allocation.
ToolRun runTool(const std::vector<std::string>& argv, const std::string& cwd = "",
                std::size_t memoryLimit = 0);

// Every regular file below dir, as relative path -> contents.
std::vector<std::pair<std::string, Bytes>> treeContents(const std::string& dir);
