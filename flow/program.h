// The program's entry: start, title loop, program end.
#pragma once

#include <string>

class Machine;

// Start-up and the title loop; returns only by ProgramExit.
[[noreturn]] void programMain();

// Runs the whole program on a machine with a fresh state walking at
// walkPace frames a view, the standard programs in the host folder
// standardPrograms (empty: none): catches the end, closes all files, traces
// "exit STATUS" and returns the exit status.
int runProgramOn(Machine& m, int walkPace = 2, const std::string& standardPrograms = {});
