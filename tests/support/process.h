// Test support: the built programs started as their own processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the program at path with args in directory cwd, its standard output
// and error in cwd/.out and cwd/.err, standard input from inFd (/dev/null when
// negative), with default signal dispositions and no signal blocked.
// videoDriver, when given, is the SDL video driver a window must use. Its
// XDG data folders are below cwd, so that no installed game counts.
pid_t startProgram(const char* path, const std::vector<std::string>& args,
                   const std::string& cwd, int inFd = -1, const char* videoDriver = nullptr);
// What a program run to its end left: its exit status (-1 when a signal
// ended it) and what it wrote to standard output and error.
struct RunOutcome {
  int status = -1;
  std::string out, err;
};
// Starts the program as startProgram does and waits for its end.
RunOutcome runToEnd(const char* path, const std::vector<std::string>& args, const std::string& cwd,
                    const char* videoDriver = nullptr);
// Waits for pid, which leads its own process group, then kills what it
// left running; its exit status, 128 + the signal that ended it, or -1.
int waitRun(pid_t pid);
// Gone: no such process, or a dead one its new parent has not reaped yet.
// Waits up to five seconds for it.
bool processGone(int pid);
