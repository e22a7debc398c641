// Starting a program as a sibling and serving it the PC while it runs.
//
// The program finds two descriptors in RPGPC: the memory file that holds,
// for this launch, the PC's screen (so its drawing is ours with nothing copied) and one end
// of a socket pair, on which the server answers it, and on which it may ask
// for the block's slot, where it then posts its requests without a system
// call. A program that dies in the middle of a request is simply gone.
#include "hosts/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "os/fd.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "os/block.h"
#include "pc/server.h"
#include "os/stopsignals.h"
#include "os/syscall.h"
#include "rpgpc/rpgpc_turn.h"

namespace {

constexpr int idleMs = 14;          // about one frame of 1/70 s
constexpr int graceMs = 300;        // a terminated program's time to go
constexpr int giveUpMs = 5000;      // a killed descendant that never goes
// In the slot: a few microseconds' spin catch a program that asks at once
// again; then we sleep, and look at the descriptors every few milliseconds.
constexpr int64_t slotSpinNs = 5000;
constexpr int64_t slotSleepNs = 2000000;
constexpr char envPrefix[] = RPGPC_ENV "=";

uint64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// The game's children as the system lists them: every process whose
// parent is the game, zombies included.
std::vector<pid_t> childrenOfTheGame() {
  std::vector<pid_t> found;
  const pid_t game = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::string path = std::string("/proc/") + e->d_name + "/stat";
    UniqueFd stat(retryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!stat.valid()) continue;
    char buf[512];
    ssize_t n = retryInterrupted([&] { return read(stat.get(), buf, sizeof buf - 1); });
    if (n <= 0) continue;
    buf[n] = '\0';
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == game)
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

// The game is the subreaper of what it starts: a descendant whose parent
// ended, one that left the program's group and session included, becomes
// the game's child, and is ended and reaped with the program. Those that
// were the game's children before the program started are not its.
void endDescendants(const std::vector<pid_t>& before) {
  auto theirs = [&] {
    std::vector<pid_t> now = childrenOfTheGame();
    std::erase_if(now, [&](pid_t p) {
      return std::find(before.begin(), before.end(), p) != before.end();
    });
    return now;
  };
  std::vector<pid_t> signalled;
  const uint64_t start = nowMs();
  // Killing one may hand its own children to the game: looked at again
  // until none is left. Those found after the grace are killed at once. One
  // the system cannot end (stuck in a device) is given up on in the end.
  for (std::vector<pid_t> left = theirs(); !left.empty() && nowMs() - start < giveUpMs;
       left = theirs()) {
    const bool late = nowMs() - start >= graceMs;
    for (pid_t p : left) {
      int status = 0;
      if (retryInterrupted([&] { return waitpid(p, &status, WNOHANG); }) != 0) continue;
      bool first = std::find(signalled.begin(), signalled.end(), p) == signalled.end();
      if (!first && !late) continue;
      // One that leads a group of its own (setsid) takes its group with it.
      int sig = late ? SIGKILL : SIGTERM;
      if (getpgid(p) == p) kill(-p, sig);
      kill(p, sig);
      if (first) signalled.push_back(p);
    }
    usleep(2000);
  }
}

// The started program, the leader of its own process group. One that is
// still running when we leave (the window closed, the script ended) is
// terminated with its group, then killed after a grace; what it leaves
// running when it ends by itself is killed with it, and so is every
// descendant handed to the game. The leader is reaped only after its group
// is signalled, so that its number cannot be taken by another group in
// between.
struct Child {
  pid_t pid;
  const std::vector<pid_t>& before;
  bool reaped = false, done = false;
  Child(pid_t p, const std::vector<pid_t>& childrenBefore) : pid(p), before(childrenBefore) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool exited() {
    if (reaped) return true;
    siginfo_t info{};
    int r = retryInterrupted(
        [&] { return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT); });
    if (r < 0 && errno == ECHILD) reaped = true;
    return reaped || (r == 0 && info.si_pid == pid);
  }
  void reap() {
    int status = 0;
    if (!reaped) retryInterrupted([&] { return waitpid(pid, &status, 0); });
    reaped = true;
  }
  // The group ended, the leader reaped.
  void finish() {
    if (done) return;
    done = true;
    if (!exited()) {
      kill(-pid, SIGTERM);
      for (uint64_t start = nowMs(); nowMs() - start < graceMs && !exited();) usleep(2000);
    }
    if (!reaped) kill(-pid, SIGKILL);
    reap();
    endDescendants(before);
  }
  ~Child() { finish(); }
};

// The block shared for one launch, private again when the launch is over.
struct SharedForLaunch {
  SiblingBlock* block;
  explicit SharedForLaunch(SiblingBlock* b) : block(b && b->share() ? b : nullptr) {}
  SharedForLaunch(const SharedForLaunch&) = delete;
  SharedForLaunch& operator=(const SharedForLaunch&) = delete;
  ~SharedForLaunch() {
    if (block) block->unshare();
  }
  int fd() const { return block ? block->fd() : -1; }
};

void serveSibling(Machine& m, int channel, int pid, const std::string& name);

// How the ended, not yet reaped, program ended (it stays to be reaped).
std::optional<ProgramEnd> endOf(int pid, const std::string& name) {
  siginfo_t info{};
  if (retryInterrupted([&] {
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
      }) != 0)
    return std::nullopt;
  ProgramEnd end{name};
  if (info.si_code == CLD_EXITED) end.status = info.si_status;
  else end.signal = info.si_status;
  return end;
}

}  // namespace

bool launchProgram(Machine& m, const ProgramCall& call) {
  m.noteProgramEnd(std::nullopt);
  if (call.file.empty()) return false;
  // The trace so far is on disk before the program can look at anything.
  m.flushTrace();
  m.endIfAsked();
  std::vector<std::string> argv{call.file};
  argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
  const std::string& cwd = call.directory;
  std::string name = call.name;
  if (name.empty()) {
    std::size_t cut = call.file.find_last_of('/');
    name = cut == std::string::npos ? call.file : call.file.substr(cut + 1);
  }
  // Destroyed after the Child below: the group is gone before the block
  // is taken back.
  SharedForLaunch shared(m.siblingBlock());
  const int blockFd = shared.fd();
  const pid_t game = getpid();
#if !defined(__EMSCRIPTEN__)
  // Set once; the game's own children of before are left alone.
  static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)subreaper;
#endif
  const std::vector<pid_t> childrenBefore = childrenOfTheGame();
  // Everything the child needs is built before the fork: after it, only
  // fcntl, sigaction, setpgid, prctl, chdir, execve, write and _exit.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* dir = cwd.empty() ? nullptr : cwd.c_str();

  // The program's end of the channel and the block cross the exec; ours
  // stays behind. A machine without a shared block passes on no connection.
  UniqueFd host, child;
  int pair[2];
  if (blockFd >= 0 && socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
    host.reset(pair[0]);
    child.reset(pair[1]);
  }
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, envPrefix, sizeof envPrefix - 1) != 0) env.push_back(*e);
  std::string connection = std::string(envPrefix) + std::to_string(blockFd) + "," +
                           std::to_string(child.get());
  if (child.valid()) env.push_back(connection.data());
  env.push_back(nullptr);

  // A failed exec sends its errno through a close-on-exec pipe; a started
  // program closes the pipe unread.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  UniqueFd reportIn(ends[0]), reportOut(ends[1]);
  std::fflush(nullptr);
  sigset_t held = holdStopSignals();
  pid_t pid = fork();
  if (pid < 0) {
    releaseStopSignals(held);
    return false;
  }
  if (pid == 0) {
    reportIn.reset();
    defaultStopSignalsInChild(held);
    setpgid(0, 0);
    // Dies with the game, even when the game is killed; a game that died
    // before this line was reached has no child any more either.
#if !defined(__EMSCRIPTEN__)  // the browser starts no processes at all
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != game) _exit(127);
    if (child.valid()) {
      fcntl(blockFd, F_SETFD, 0);
      fcntl(child.get(), F_SETFD, 0);
    }
    if (!dir || chdir(dir) == 0) execve(args[0], args.data(), env.data());
    int err = errno;
    ssize_t ignored = write(reportOut.get(), &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  releaseStopSignals(held);
  child.reset();
  reportOut.reset();
  int err = 0;
  ssize_t n = retryInterrupted([&] { return read(reportIn.get(), &err, sizeof err); });
  reportIn.reset();
  Child running(pid, childrenBefore);
  if (n != 0) {
    running.finish();
    return false;
  }
  serveSibling(m, host.get(), pid, name);
  running.finish();
  return true;
}

namespace {

void serveSibling(Machine& m, int channel, int pid, const std::string& name) {
  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Without a block to share there is no channel either: nothing to serve.
  std::optional<SiblingServer> server;
  if (m.siblingBlock()) {
    server.emplace(m, m.siblingBlock()->block(), name);
#ifdef RPGPC_HAVE_SLOT
    if (channel >= 0) server->offerSlot();
#endif
  }
  rpgpc_slot* slot = server ? &m.siblingBlock()->block().slot : nullptr;
  bool inSlot = false;
  uint32_t posted = 1;  // the turn of the slot's next request

  // One message; gone when the channel closed.
  enum class Served { ok, gone };
  auto serveOne = [&](bool hungUp) {
    std::array<uint8_t, sizeof(rpgpc_request) + 1> buf{};
    ssize_t got = retryInterrupted([&] { return recv(channel, buf.data(), buf.size(), MSG_DONTWAIT); });
    if (got < 0) return errno == EAGAIN ? Served::ok : Served::gone;
    if (got == 0 && hungUp) return Served::gone;
    rpgpc_reply rp = server->serve(buf.data(), static_cast<std::size_t>(got));
    // A program that does not read its answers loses them; we never block.
    retryInterrupted([&] { return send(channel, &rp, sizeof rp, MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (server->slotGranted() && !server->detached()) inSlot = true;
    return Served::ok;
  };
  auto hangUp = [&] {
    shutdown(channel, SHUT_RDWR);
    channel = -1;
    inSlot = false;
  };

  // The slot's request, when its turn says one is posted: copied out
  // before it is checked (the program writes the slot at will), served,
  // the reply given. Any turn but the last reply's or the next request's
  // breaks the slot, and the channel is hung up.
  enum class Posted { none, served, broken };
  auto serveSlot = [&](uint32_t turn) {
    if (turn == posted - 1) return Posted::none;
    if (turn != posted) return Posted::broken;
    rpgpc_request rq;
    std::memcpy(&rq, &slot->request, sizeof rq);
    rpgpc_reply rp = server->serve(reinterpret_cast<const uint8_t*>(&rq), sizeof rq);
    std::memcpy(&slot->reply, &rp, sizeof rp);
    rpgpc_turn_give(&slot->turn, posted + 1, &slot->program_sleeps);
    posted += 2;
    if (server->detached()) inSlot = false;
    return Posted::served;
  };

  uint64_t lastFrame = m.frame();
  uint64_t quietSince = nowMs();
  // Frames keep the window alive while the program asks; in between, the
  // idle hook does.
  auto keepAlive = [&] {
    if (m.frame() != lastFrame) {
      lastFrame = m.frame();
      quietSince = nowMs();
    } else if (nowMs() - quietSince >= idleMs) {
      m.host().onChildIdle();
      quietSince = nowMs();
    }
  };
  for (;;) {
    // In the slot, requests come without a system call; the descriptors
    // are looked at (without waiting) only when none came for a while.
    if (inSlot) {
      uint32_t turn = rpgpc_turn_wait(&slot->turn, posted - 1, &slot->game_sleeps, slotSpinNs,
                                      slotSleepNs);
      Posted p = serveSlot(turn);
      if (p == Posted::broken) {
        hangUp();
        rpgpc_turn_wake(&slot->turn);
      }
      m.endIfAsked();
      if (p == Posted::served) {
        keepAlive();
        continue;
      }
    }
    pollfd fds[3];
    int count = 0, pidAt = -1;
    if (channel >= 0) fds[count++] = {channel, POLLIN, 0};
    if (pidfd.valid()) {
      pidAt = count;
      fds[count++] = {pidfd.get(), POLLIN, 0};
    }
    if (stopSignalFd() >= 0) fds[count++] = {stopSignalFd(), POLLIN, 0};
    int r = retryInterrupted([&] { return poll(fds, static_cast<nfds_t>(count), inSlot ? 0 : idleMs); });
    if (r < 0) usleep(idleMs * 1000);
    // A stop signal ends the program (as we leave, Child does) and the run.
    m.endIfAsked();
    bool served = false;
    if (r > 0 && channel >= 0 && fds[0].revents) {
      served = true;
      if (serveOne((fds[0].revents & (POLLHUP | POLLERR)) != 0) == Served::gone) hangUp();
    }
    keepAlive();
    if (served) continue;  // what is queued is served before the end is seen
    bool ended;
    if (pidAt >= 0) {
      ended = r > 0 && fds[pidAt].revents != 0;
    } else {
      siginfo_t info{};
      ended = retryInterrupted([&] {
                return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
              }) == 0 &&
              info.si_pid == pid;
    }
    if (ended) break;
  }
  std::optional<ProgramEnd> end = endOf(pid, name);
  if (end) m.noteProgramEnd(*end);
  if (server) server->end(end ? programEndWords(*end) : std::string());
}

}  // namespace
