// Starting a program and serving the PC to it while it runs.
//
// The program finds two descriptors in RPGPC: the memory file that holds
// this machine's screen (so its drawing is ours with nothing copied) and one
// end of a socket pair. Every request is carried out by this machine's own
// operations, so pacing, the script, the trace and the window treat the
// program's waits and polls exactly as the game's. Nothing it sends is
// trusted: a request out of range or out of turn is refused and changes
// nothing, and a program that dies in the middle of one is simply gone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "machine/machine.h"
#include "machine/sharedpc.h"
#include "machine/stopsignals.h"
#include "machine/syscall.h"

rpgpc_block* openSharedBlock(int& fd) {
  constexpr std::size_t size = sizeof(rpgpc_block);
  fd = memfd_create("rpg-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd >= 0) {
    // Sealed so that a program cannot shrink the file under our mapping.
    if (ftruncate(fd, size) == 0 &&
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) return static_cast<rpgpc_block*>(p);
    }
    close(fd);
    fd = -1;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<rpgpc_block*>(p);
}

void closeSharedBlock(rpgpc_block* block, int fd) {
  if (block) munmap(block, sizeof(rpgpc_block));
  if (fd >= 0) close(fd);
}

namespace {

constexpr int idleMs = 14;          // about one frame of 1/70 s
constexpr int graceMs = 300;        // a terminated program's time to go
constexpr char envPrefix[] = RPGPC_ENV "=";

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

uint64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// The started program; one that is still running when we leave (the window
// closed, the script ended) is terminated, then killed after a grace.
struct Child {
  pid_t pid;
  bool reaped = false;
  explicit Child(pid_t p) : pid(p) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool ended() {
    if (reaped) return true;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) reaped = true;
    return reaped;
  }
  void reap() {
    int status = 0;
    if (!reaped) retryInterrupted([&] { return waitpid(pid, &status, 0); });
    reaped = true;
  }
  ~Child() {
    if (ended()) return;
    kill(pid, SIGTERM);
    for (uint64_t start = nowMs(); nowMs() - start < graceMs;) {
      if (ended()) return;
      usleep(2000);
    }
    kill(pid, SIGKILL);
    reap();
  }
};

void serveProgram(Machine& m, int channel, int pid, const std::string& name);

}  // namespace

bool startProgram(Machine& m, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& name) {
  if (argv.empty() || argv[0].empty()) return false;
  const int blockFd = m.sharedBlockFd();
  // Everything the child needs is built before the fork: after it, only
  // fcntl, sigaction, chdir, execve, write and _exit.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* dir = cwd.empty() ? nullptr : cwd.c_str();

  // The program's end of the channel and the block cross the exec; ours
  // stays behind. A machine without a shared block passes on no connection.
  Fd host, child;
  int pair[2];
  if (blockFd >= 0 && socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
    host.fd = pair[0];
    child.fd = pair[1];
  }
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, envPrefix, sizeof envPrefix - 1) != 0) env.push_back(*e);
  std::string connection = std::string(envPrefix) + std::to_string(blockFd) + "," +
                           std::to_string(child.fd);
  if (child.fd >= 0) env.push_back(connection.data());
  env.push_back(nullptr);

  // A failed exec sends its errno through a close-on-exec pipe; a started
  // program closes the pipe unread.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  sigset_t held = holdStopSignals();
  pid_t pid = fork();
  if (pid < 0) {
    releaseStopSignals(held);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    close(report[0]);
    defaultStopSignalsInChild(held);
    if (child.fd >= 0) {
      fcntl(blockFd, F_SETFD, 0);
      fcntl(child.fd, F_SETFD, 0);
    }
    if (!dir || chdir(dir) == 0) execve(args[0], args.data(), env.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  releaseStopSignals(held);
  child.reset();
  close(report[1]);
  int err = 0;
  ssize_t n = retryInterrupted([&] { return read(report[0], &err, sizeof err); });
  close(report[0]);
  Child running(pid);
  if (n != 0) {
    running.reap();
    return false;
  }
  serveProgram(m, host.fd, pid, name);
  running.reap();
  return true;
}

namespace {

bool validRequest(const rpgpc_request& rq) {
  return rq.op >= RPGPC_OP_ATTACH && rq.op < RPGPC_OP_END && (rq.flags & ~RPGPC_FLAGS_KNOWN) == 0 &&
         rq.log_count <= RPGPC_LOG_ENTRIES && rq.reserved == 0;
}

}  // namespace

ProgramServer::ProgramServer(Machine& m, rpgpc_block& block, std::string name)
    : m_(m), block_(block), name_(std::move(name)) {}

rpgpc_reply ProgramServer::serve(const uint8_t* message, std::size_t size) {
  rpgpc_reply rp{};
  rp.status = RPGPC_REFUSED;
  rpgpc_request rq{};
  bool ok = size == sizeof rq;
  if (ok) {
    std::memcpy(&rq, message, sizeof rq);
    rp.op = rq.op;
    ok = validRequest(rq) && !detached_ && attached_ == (rq.op != RPGPC_OP_ATTACH);
  }
  if (ok) {
    // Copied before it is checked: the program can write the block at will.
    std::memcpy(log_.data(), block_.log, rq.log_count * 2);
    for (uint32_t i = 0; i < rq.log_count && ok; ++i)
      ok = log_[i * 2] >= RPGPC_PORT_DAC_WRITE_INDEX && log_[i * 2] <= RPGPC_PORT_DAC_READ_INDEX;
  }
  if (!ok) return rp;
  rp.status = RPGPC_OK;
  for (uint32_t i = 0; i < rq.log_count; ++i) {
    uint8_t value = log_[i * 2 + 1];
    switch (log_[i * 2]) {
      case RPGPC_PORT_DAC_WRITE_INDEX: m_.dacWriteIndex(value); break;
      case RPGPC_PORT_DAC_DATA: m_.dacWrite(value); break;
      default: m_.dacReadIndex(value); break;
    }
  }
  if (rq.flags & RPGPC_FLAG_DRAWN) m_.noteDrawn();
  if (rq.flags & RPGPC_FLAG_FLUSH_KEYBOARD) m_.flushKeyboard();
  switch (rq.op) {
    case RPGPC_OP_ATTACH:
      attached_ = true;
      if (m_.tracing()) m_.trace("attach", traceQuote(name_));
      rp.value = RPGPC_VERSION;
      std::memcpy(block_.dac, m_.dacRegisters().data(), 768);
      break;
    case RPGPC_OP_WAIT_IN_RETRACE: m_.waitInRetrace(); break;
    case RPGPC_OP_WAIT_RETRACE_START: m_.waitRetraceStart(); break;
    case RPGPC_OP_POLL_KEY: {
      std::string key = m_.pollKey();
      rp.key_length = static_cast<uint8_t>(std::min<std::size_t>(key.size(), 2));
      std::memcpy(rp.key, key.data(), rp.key_length);
      break;
    }
    case RPGPC_OP_READ_PORT60: rp.value = m_.readKeyboardPort(); break;
    case RPGPC_OP_DAC_READ: rp.value = m_.dacRead(); break;
    case RPGPC_OP_TIME_OF_DAY: rp.value = m_.host().timeOfDay(); break;
    case RPGPC_OP_SET_MODE:
      m_.setGraphicsMode();
      std::memcpy(block_.dac, m_.dacRegisters().data(), 768);
      break;
    case RPGPC_OP_REGISTERS: std::memcpy(block_.dac, m_.dacRegisters().data(), 768); break;
    case RPGPC_OP_DETACH: end(); break;
    default:  // RPGPC_OP_SYNC: the frame number, for rpgpc_frame
      rp.value = static_cast<uint32_t>(m_.frame());
      break;
  }
  return rp;
}

void ProgramServer::end() {
  if (attached_ && !detached_ && m_.tracing()) m_.trace("detach");
  detached_ = true;
}

namespace {

void serveProgram(Machine& m, int channel, int pid, const std::string& name) {
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Without a block to share there is no channel either: nothing to serve.
  std::optional<ProgramServer> server;
  if (m.sharedBlock()) server.emplace(m, *m.sharedBlock(), name);

  // One message; gone when the channel closed.
  enum class Served { ok, gone };
  auto serveOne = [&](bool hungUp) {
    std::array<uint8_t, sizeof(rpgpc_request) + 1> buf{};
    ssize_t got = recv(channel, buf.data(), buf.size(), MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? Served::ok : Served::gone;
    if (got == 0 && hungUp) return Served::gone;
    rpgpc_reply rp = server->serve(buf.data(), static_cast<std::size_t>(got));
    // A program that does not read its answers loses them; we never block.
    retryInterrupted([&] { return send(channel, &rp, sizeof rp, MSG_DONTWAIT | MSG_NOSIGNAL); });
    return Served::ok;
  };

  uint64_t lastFrame = m.frame();
  uint64_t quietSince = nowMs();
  for (;;) {
    pollfd fds[3];
    int count = 0, pidAt = -1;
    if (channel >= 0) fds[count++] = {channel, POLLIN, 0};
    if (pidfd.fd >= 0) {
      pidAt = count;
      fds[count++] = {pidfd.fd, POLLIN, 0};
    }
    if (stopSignalFd() >= 0) fds[count++] = {stopSignalFd(), POLLIN, 0};
    int r = poll(fds, static_cast<nfds_t>(count), idleMs);
    if (r < 0 && errno != EINTR) usleep(idleMs * 1000);
    // A stop signal ends the program (as we leave, Child does) and the run.
    m.endIfAsked();
    bool served = false;
    if (r > 0 && channel >= 0 && fds[0].revents) {
      served = true;
      if (serveOne((fds[0].revents & (POLLHUP | POLLERR)) != 0) == Served::gone) {
        shutdown(channel, SHUT_RDWR);
        channel = -1;
      }
    }
    // Frames keep the window alive while the program asks; in between, the
    // idle hook does.
    if (m.frame() != lastFrame) {
      lastFrame = m.frame();
      quietSince = nowMs();
    } else if (nowMs() - quietSince >= idleMs) {
      m.host().onChildIdle();
      quietSince = nowMs();
    }
    if (served) continue;  // what is queued is served before the end is seen
    bool ended;
    if (pidAt >= 0) {
      ended = r > 0 && fds[pidAt].revents != 0;
    } else {
      siginfo_t info{};
      ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
              info.si_pid == pid;
    }
    if (ended) break;
  }
  if (server) server->end();
}

}  // namespace
