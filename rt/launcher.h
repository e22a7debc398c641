// Runs a command line through the command interpreter and waits for it.
#pragma once

#include <string>

void runCommand(const std::string& commandLine);

// The host path of the program a command's first word names in folder (the
// game directory, or the standard programs'): an executable regular file,
// its name found with ASCII case folded, never with a path; empty when
// there is none. Nothing outside the folder is ever found.
std::string programIn(const std::string& folder, const std::string& name);
