// Runs a command line through the command interpreter and waits for it.
#pragma once

#include <string>

void runCommand(const std::string& commandLine);
