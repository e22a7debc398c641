#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

pid_t startProgram(const char* path, const std::vector<std::string>& args,
                   const std::string& cwd, int inFd, const char* videoDriver) {
  std::string outPath = cwd + "/.out", errPath = cwd + "/.err";
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The tests' own dispositions must not reach the program.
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
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
