// Run-time errors and the program end. Neither returns: both end the
// process through the machine (ProgramExit).
#pragma once

#include <string>

#include "rt/failure.h"

// The error path with the record files closed: writes the message line to
// the console, closes all files, shows "Hit any key to return to system"
// unless the console is redirected, restores the text mode and ends with
// exit status 1.
[[noreturn]] void fatalError(ErrorKind kind, const FailureSite& site = {});
// The same with the site given part by part.
[[noreturn]] void fatalError(ErrorKind kind, const char* module, unsigned location,
                             std::string operation, std::string file = {},
                             std::string reason = {});

// The normal end: closes all files, restores the text mode, exit status 0.
[[noreturn]] void endProgram();
