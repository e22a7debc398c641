/*
 * Starts a program in a child process whose output goes to two files in its working directory, and
 * collects how it ended. runToEnd waits and then reads those files back, while a caller of
 * startProgram keeps the pid and ends with waitRun.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/gamedir.h"

pid_t startProgram(const char* path, const std::vector<std::string>& args,
                   const std::string& cwd, int inFd, const char* videoDriver) {
  std::string outPath = cwd + "/.out", errPath = cwd + "/.err";
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The tests' own dispositions must not reach the program.
  signal(SIGHUP, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (videoDriver) setenv("SDL_VIDEODRIVER", videoDriver, 1);
  // No installed game counts: the choice of game sees only what a test made.
  setenv("XDG_DATA_HOME", (cwd + "/.data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (cwd + "/.no-games").c_str(), 1);
  int in = inFd >= 0 ? inFd : open("/dev/null", O_RDONLY);
  // Opened before chdir, so that a relative cwd still names the right place.
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // _exit skips the exit handlers and buffered output that fork copied from the test process.
  if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv{const_cast<char*>(path)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(path, argv.data());
  _exit(127);
}

RunOutcome runToEnd(const char* path, const std::vector<std::string>& args, const std::string& cwd,
                    const char* videoDriver) {
  pid_t pid = startProgram(path, args, cwd, -1, videoDriver);
  RunOutcome r;
  int status = 0;
  // A failed fork, a failed wait and death by a signal all leave status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = readText(cwd + "/.out");
  r.err = readText(cwd + "/.err");
  return r;
}

int waitRun(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The negative number addresses the whole process group, which can outlive its leader.
  kill(-pid, SIGKILL);  // anything it left running
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool processGone(int pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    // The name stands in parentheses and may itself hold a ')', so the last one counts: in "12 (a)
    // b) S 1" the state letter S is two places after it.
    std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    if (stat[name + 2] == 'Z' || stat[name + 2] == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
