#include "os/stopsignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The handler can only reach process-wide state: the noted signal and the
// pipe that wakes the waits. Nothing of the game lives here.
namespace {

volatile sig_atomic_t noted = 0;
int wakePipe[2] = {-1, -1};
// SIGHUP: the terminal closed, ended as SIGTERM ends the run.
const int stopSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int stopSignalCount = sizeof stopSignals / sizeof stopSignals[0];
bool installed[stopSignalCount] = {};

void onStopSignal(int sig) {
  if (noted != 0) _exit(128 + sig);  // the second one: no more waiting
  noted = sig;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(wakePipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

void catchStopSignals() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  for (int i = 0; i < stopSignalCount; ++i) {
    struct sigaction old{};
    if (sigaction(stopSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls go on; the waits that must wake poll the pipe.
    sa.sa_flags = SA_RESTART;
    installed[i] = sigaction(stopSignals[i], &sa, nullptr) == 0;
  }
}

int stopSignal() { return noted; }

int stopSignalFd() { return wakePipe[0]; }

void clearStopSignal() {
  noted = 0;
  char block[64];
  if (wakePipe[0] >= 0)
    while (read(wakePipe[0], block, sizeof block) > 0) {
    }
}

sigset_t holdStopSignals() {
  sigset_t stop, held;
  sigemptyset(&stop);
  for (int sig : stopSignals) sigaddset(&stop, sig);
  pthread_sigmask(SIG_BLOCK, &stop, &held);
  return held;
}

void releaseStopSignals(const sigset_t& held) { pthread_sigmask(SIG_SETMASK, &held, nullptr); }

void defaultStopSignalsInChild(const sigset_t& held) {
  for (int i = 0; i < stopSignalCount; ++i)
    if (installed[i]) {
      struct sigaction sa{};
      sa.sa_handler = SIG_DFL;
      sigemptyset(&sa.sa_mask);
      sigaction(stopSignals[i], &sa, nullptr);
    }
  sigprocmask(SIG_SETMASK, &held, nullptr);
}
