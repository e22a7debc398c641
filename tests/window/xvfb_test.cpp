// The window as a player meets it, on a virtual X display: keys sent with
// xdotool, the window's pixels read back and compared, at the picture's
// pixel centres, with what the headless runner dumps for the same keys;
// the processor time of a still title; F12; a recorded session replayed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/png.h"
#include "hosts/window/picture.h"
#include "tests/support/gamedir.h"
#include "tests/support/smalldisk.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts argv with extra environment entries; the child's output goes to out.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd = ".", const std::string& out = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    // A test that dies takes its display and its game with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (o < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(o, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 when it has not ended within the time.
int waitFor(pid_t pid, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// Processor time the process used so far, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::stringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) {
      stime = std::stol(f);
      break;
    }
  }
  return utime + stime;
}

// Percent of one core the process used over the next span.
double cpuPercent(pid_t pid, std::chrono::milliseconds span) {
  long before = cpuTicks(pid);
  std::this_thread::sleep_for(span);
  long ticks = cpuTicks(pid) - before;
  return 100.0 * ticks / sysconf(_SC_CLK_TCK) / (span.count() / 1000.0);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

// An X server of our own, gone with the test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp"},
                 {});
    ::close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    // A window that went away between two calls is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~VirtualDisplay() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitFor(pid_, 5000ms);
    }
  }
  bool ok() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }

  // The top-level window of that title, 0 when none appeared in time.
  Window find(const std::string& title, std::chrono::milliseconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      Window found = 0;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
          char* name = nullptr;
          if (XFetchName(display_, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
          }
        }
        if (children) XFree(children);
      }
      XWindowAttributes a{};
      if (found && XGetWindowAttributes(display_, found, &a) && a.map_state == IsViewable) return found;
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }

  Picture grab(Window w) {
    Picture p;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a)) return p;
    XImage* img = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return p;
    p.w = a.width;
    p.h = a.height;
    p.rgb.resize(static_cast<std::size_t>(p.w) * p.h);
    bool plain = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->byte_order == LSBFirst;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        uint32_t v = 0;
        if (plain) std::memcpy(&v, img->data + y * img->bytes_per_line + x * 4, 4);
        else v = static_cast<uint32_t>(XGetPixel(img, x, y));
        p.rgb[static_cast<std::size_t>(y * p.w + x)] = v & 0xFFFFFF;
      }
    XDestroyImage(img);
    return p;
  }

  // What a window manager sends when the user closes the window.
  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// A PNG as 0xRRGGBB pixels.
Picture readPng(const std::string& path) {
  Picture p;
  std::vector<uint8_t> bytes;
  if (!readRgbPng(path, p.w, p.h, bytes)) return p;
  p.rgb.resize(static_cast<std::size_t>(p.w) * p.h);
  for (std::size_t i = 0; i < p.rgb.size(); ++i)
    p.rgb[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
  return p;
}

// The window's pixels at the centres of the 320 x 200 picture's pixels;
// the count of those that differ from the picture.
int differences(const Picture& window, const Picture& pc) {
  if (pc.w != 320 || pc.h != 200 || window.w == 0) return 64000;
  PictureRect r = placePicture(window.w, window.h, true, PixelMode::sharp);
  int bad = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int wx = r.x + (2 * x + 1) * r.w / 640, wy = r.y + (2 * y + 1) * r.h / 400;
      if (window.rgb[static_cast<std::size_t>(wy * window.w + wx)] != pc.rgb[static_cast<std::size_t>(y * 320 + x)]) ++bad;
    }
  return bad;
}

class OnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb") || !onPath("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool (Debian's xvfb and xdotool; ./test.sh installs them)";
    ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
  }
  void key(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(waitFor(start(argv, {"DISPLAY=" + x_.name()}), 5000ms), 0) << args[0];
  }
  // Waits until the window shows the picture; the last count of differences.
  int waitUntilShown(Window w, const Picture& pc, std::chrono::milliseconds within = 10000ms) {
    auto until = std::chrono::steady_clock::now() + within;
    int bad = 64000;
    while (std::chrono::steady_clock::now() < until && (bad = differences(x_.grab(w), pc)) != 0)
      std::this_thread::sleep_for(50ms);
    return bad;
  }
  // The window once two grabs a while apart agree (and, when a picture is
  // given, differ from it by less than a tenth: it is almost there).
  Picture stillPicture(Window w, const Picture& near) {
    Picture p;
    for (int i = 0; i < 100; ++i) {
      p = x_.grab(w);
      std::this_thread::sleep_for(300ms);
      if (x_.grab(w).rgb == p.rgb && (near.rgb.empty() || differences(p, near) < 6400)) break;
    }
    return p;
  }
  VirtualDisplay x_;
};

uint32_t clockOf(const std::string& script) {
  std::size_t at = script.find("--clock ");
  if (at == std::string::npos) return 0;
  unsigned h = 0, m = 0, s = 0, c = 0;
  std::sscanf(script.c_str() + at + 8, "%u:%u:%u.%u", &h, &m, &s, &c);
  return ((h * 60 + m) * 60 + s) * 100 + c;
}

TEST_F(OnXvfb, ShowsWhatTheRunnerDumpsIdlesCheaplyAndRecordsAReplayableSession) {
  TempDir game, expected, replay, shots, cwd;
  // Its status program answers "quit": Esc on the map leads back to the
  // still title, where the session ends.
  for (const std::string& dir : {game.path(), expected.path(), replay.path()}) {
    writeMinimalGame(dir);
    writeProgram(dir, "stats", "printf 'quit\\r\\n' > temp.loc");
  }
  // The same keys, headless: the still screens the window must show.
  RunResult want = runHeadless(expected.path(),
                               "polls 1\ndump title\ntype Enter\npolls 1\ndump slots\n"
                               "type Enter\npolls 1\ndump intro\ntype n\npasses 1\ndump map\n");
  ASSERT_EQ(want.status, 0);

  // The window is named by the game's own name.
  writeFile(game.path(), "game.toml", "[game]\nname = \"Isle of Dawn\"\n");
  const std::string title = "Isle of Dawn";
  pid_t rpg = start({RPG_BINARY, "--game-dir", game.path(), "--scale", "3", "--shots", shots.path(),
                     "--record", cwd / "session.script", "--trace", cwd / "trace.txt"},
                    {"DISPLAY=" + x_.name(), "ASAN_OPTIONS=detect_leaks=0"}, cwd.path(), cwd / "out.txt");
  Window w = x_.find(title, 10000ms);
  ASSERT_NE(w, 0u) << readText(cwd / "out.txt");
  std::string win = std::to_string(w);

  ASSERT_EQ(waitUntilShown(w, readPng(expected / "title.png")), 0);
  // The still title: the CI check is 5% of a core (15 clock ticks of 300).
  double idle = cpuPercent(rpg, 3000ms);
  std::printf("processor, still title: %.2f%% of a core\n", idle);
  EXPECT_LT(idle, 5.0);

  key({"key", "--window", win, "Return"});
  ASSERT_EQ(waitUntilShown(w, readPng(expected / "slots.png")), 0);
  std::printf("processor, slot screen: %.2f%%\n", cpuPercent(rpg, 1000ms));
  key({"key", "--window", win, "Return"});
  ASSERT_EQ(waitUntilShown(w, readPng(expected / "intro.png")), 0);
  key({"key", "--window", win, "n"});
  ASSERT_EQ(waitUntilShown(w, readPng(expected / "map.png")), 0);
  std::printf("processor, standing on the map: %.2f%%\n", cpuPercent(rpg, 1000ms));

  key({"keydown", "--window", win, "Right"});
  std::printf("processor, walking: %.2f%%\n", cpuPercent(rpg, 1000ms));
  key({"keyup", "--window", win, "Right"});
  Picture walked = stillPicture(w, {});
  EXPECT_NE(differences(walked, readPng(expected / "map.png")), 0);

  key({"key", "--window", win, "F12"});
  std::string shot;
  for (int i = 0; i < 100 && shot.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(shots.path())) shot = e.path().string();
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(shot.empty()) << "no screenshot";
  std::this_thread::sleep_for(200ms);
  Picture f12 = readPng(shot);
  // The map animates while the player stands (the base tile, the
  // minimap's translucency), so the window may have moved on since the key:
  // the picture is of this screen; that it is exact, the replay shows below.
  EXPECT_LT(differences(walked, f12), 640);

  key({"key", "--window", win, "Escape"});
  // Back on the title, once it has faded in and stands still.
  Picture lastShown = stillPicture(w, readPng(expected / "title.png"));
  x_.close(w);
  EXPECT_EQ(waitFor(rpg, 5000ms), 0) << readText(cwd / "out.txt");
  std::string trace = readText(cwd / "trace.txt");
  // After Right was held, the player stood further right than at the start.
  std::size_t lastView = trace.rfind(" view ");
  ASSERT_NE(lastView, std::string::npos);
  EXPECT_GT(std::stoi(trace.substr(lastView + 6)), 10) << trace;

  // The recording, replayed headless on a fresh copy: the same trace, the
  // F12 picture as its dump, and the same last screen.
  std::string script = readText(cwd / "session.script");
  std::size_t end = script.rfind("\nend\n");
  ASSERT_NE(end, std::string::npos) << script;
  script.insert(end + 1, "dump last\n");
  RunResult again = runHeadless(replay.path(), script, clockOf(script));
  EXPECT_EQ(again.status, 0);
  std::string shotName = fs::path(shot).stem().string();
  Picture replayed = readPng(replay / (shotName + ".png"));
  EXPECT_EQ(replayed.rgb, f12.rgb);
  EXPECT_EQ(differences(lastShown, readPng(replay / "last.png")), 0);
  std::string replayTrace = again.trace;
  // The replay's extra dump aside, the events are the same.
  std::size_t extra = replayTrace.find(" dump \"last\"\n");
  ASSERT_NE(extra, std::string::npos);
  std::size_t lineStart = replayTrace.rfind('\n', extra) + 1;
  replayTrace.erase(lineStart, replayTrace.find('\n', extra) + 1 - lineStart);
  EXPECT_EQ(replayTrace, trace) << script;
}

}  // namespace

namespace {

// Starts the window on a game, waits for it, and hands back its size.
struct Opened {
  pid_t pid = -1;
  Window window = 0;
  int w = 0, h = 0;
};

class OnXvfbSizes : public OnXvfb {
 protected:
  Opened open(const std::vector<std::string>& more) {
    Opened o;
    std::vector<std::string> argv = {RPG_BINARY, "--game-dir", game.path()};
    argv.insert(argv.end(), more.begin(), more.end());
    o.pid = start(argv, {"DISPLAY=" + x_.name(), "ASAN_OPTIONS=detect_leaks=0", "HOME=" + cwd.path(),
                         "XDG_CONFIG_HOME=" + cwd.path()},
                  cwd.path(), cwd / "out.txt");
    o.window = x_.find(fs::path(game.path()).filename().string(), 10000ms);
    Picture p = o.window ? x_.grab(o.window) : Picture{};
    o.w = p.w;
    o.h = p.h;
    return o;
  }
  void closeAndWait(const Opened& o) {
    if (o.window) x_.close(o.window);
    EXPECT_EQ(waitFor(o.pid, 5000ms), 0) << readText(cwd / "out.txt");
  }
  void SetUp() override {
    OnXvfb::SetUp();
    writeMinimalGame(game.path());
  }
  TempDir game, cwd;
};

TEST_F(OnXvfbSizes, NeverLargerThanTheScreenAndTheCommandLineWinsOverTheSettings) {
  writeFile(cwd.path(), "settings", "scale 1\n");
  struct Case {
    std::vector<std::string> args;
    int w, h;
  };
  const Case cases[] = {
      {{"--scale", "5"}, 1280, 960},                         // 1600 x 1200 would not fit 1280 x 1024
      {{"--config", cwd / "settings"}, 320, 240},            // the named file
      {{"--config", cwd / "settings", "--scale", "2"}, 640, 480},  // the command line wins
      {{}, 640, 400},                                        // the default file, in XDG_CONFIG_HOME
  };
  for (const Case& c : cases) {
    if (c.args.empty()) writeFile(cwd.path(), "rpg/settings", "scale 2\naspect no\n");
    Opened o = open(c.args);
    ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
    EXPECT_EQ(o.w, c.w) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(o.h, c.h) << (c.args.empty() ? "" : c.args[0]);
    closeAndWait(o);
  }
}

TEST_F(OnXvfbSizes, AFatalErrorShowsItsDetailsBelowTheConsoleLineAndWaitsForAKey) {
  fs::remove(game / "graphics/kv.pic");
  Opened o = open({"--scale", "2"});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  // The console line fills text rows 1 and 2 (40 columns); without the
  // details, row 3 would stay blank and "Hit any key" would follow on 4.
  auto whiteOnRow = [&](const Picture& p, int row) {
    PictureRect r = placePicture(p.w, p.h, true, PixelMode::sharp);
    int white = 0;
    for (int y = row * 8; y < row * 8 + 8; ++y)
      for (int x = 0; x < 320; ++x)
        if (p.rgb[static_cast<std::size_t>((r.y + (2 * y + 1) * r.h / 400) * p.w + r.x + (2 * x + 1) * r.w / 640)] == 0xFFFFFF)
          ++white;
    return white;
  };
  Picture shown;
  for (int i = 0; i < 100; ++i) {
    shown = x_.grab(o.window);
    if (whiteOnRow(shown, 1) > 0 && whiteOnRow(shown, 3) > 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(whiteOnRow(shown, 1), 0);
  EXPECT_GT(whiteOnRow(shown, 3), 0);
  std::this_thread::sleep_for(500ms);  // the pause before the key wait
  // The key ends the program at once, so xdotool's key up may find no
  // window: its status says nothing here.
  waitFor(start({"xdotool", "key", "--window", std::to_string(o.window), "space"}, {"DISPLAY=" + x_.name()}),
          5000ms);
  EXPECT_EQ(waitFor(o.pid, 5000ms), 1);
  std::string out = readText(cwd / "out.txt");
  // Standard output has the console's line as it is; the details are
  // standard error's.
  std::size_t line = out.find("\r\nFile not found in module ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find(" at address ", line) + 21, 2), "\r\n") << out;
  EXPECT_NE(out.find("kv.pic"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(OnXvfbSizes, ARecordingThatCannotBeWrittenIsSaidBeforeThePlayBegins) {
  pid_t pid = start({RPG_BINARY, "--game-dir", game.path(), "--record", cwd / "none/session.script"},
                    {"DISPLAY=" + x_.name(), "ASAN_OPTIONS=detect_leaks=0"}, cwd.path(), cwd / "out.txt");
  EXPECT_EQ(waitFor(pid, 5000ms), 2);
  EXPECT_NE(readText(cwd / "out.txt").find("cannot write the recording"), std::string::npos)
      << readText(cwd / "out.txt");
}

}  // namespace

namespace {

// The screens on the way into a game, as the runner dumps them for the keys
// a player types in the window.
class OnXvfbPlaying : public OnXvfbSizes {
 protected:
  void SetUp() override {
    OnXvfbSizes::SetUp();
    if (IsSkipped()) return;
    writeMinimalGame(expected.path());
    RunResult want = runHeadless(expected.path(),
                                 "polls 1\ndump title\ntype Enter\npolls 1\ndump slots\n"
                                 "type Enter\npolls 1\ndump intro\ntype n\npasses 1\ndump map\n");
    ASSERT_EQ(want.status, 0);
  }
  Picture dumped(const std::string& name) { return readPng(expected / (name + ".png")); }
  // Waits until the window is w x h and shows the picture.
  bool shownAt(Window window, int w, int h, const Picture& pc) {
    for (int i = 0; i < 200; ++i) {
      Picture p = x_.grab(window);
      if (p.w == w && p.h == h && differences(p, pc) == 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  TempDir expected;
};

TEST_F(OnXvfbPlaying, FullScreenWithoutAWindowManagerIsTheWholeScreenAndComesBack) {
  Opened o = open({"--scale", "3"});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  std::string win = std::to_string(o.window);
  EXPECT_TRUE(shownAt(o.window, 960, 720, dumped("title")));
  for (int round = 0; round < 2; ++round) {
    key({"key", "--window", win, "alt+Return"});
    EXPECT_TRUE(shownAt(o.window, 1280, 1024, dumped("title"))) << "round " << round;
    key({"key", "--window", win, "alt+Return"});
    EXPECT_TRUE(shownAt(o.window, 960, 720, dumped("title"))) << "round " << round;
  }
  // The keys went to the window, not the game: still the title.
  key({"key", "--window", win, "Return"});
  EXPECT_TRUE(shownAt(o.window, 960, 720, dumped("slots")));
  closeAndWait(o);

  // Started in full screen, and left with Alt+Enter for the asked size.
  o = open({"--scale", "2", "--fullscreen"});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  EXPECT_TRUE(shownAt(o.window, 1280, 1024, dumped("title")));
  key({"key", "--window", std::to_string(o.window), "alt+Return"});
  EXPECT_TRUE(shownAt(o.window, 640, 480, dumped("title")));
  closeAndWait(o);
}

// xdotool windowclose destroys the window, as a crashed window manager
// leaves it: the run ends as a close request ends it, a started program
// with it.
TEST_F(OnXvfbPlaying, AWindowDestroyedFromOutsideEndsTheRunAsACloseDoes) {
  writeProgram(game.path(), "cinema", "echo $$ > scene.pid\nexec sleep 30");
  for (bool duringAProgram : {false, true}) {
    Opened o = open({});
    ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
    std::string win = std::to_string(o.window);
    pid_t scene = 0;
    if (duringAProgram) {
      ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("title")));
      key({"key", "--window", win, "Return"});
      ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("slots")));
      key({"key", "--window", win, "Return"});
      ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("intro")));
      key({"key", "--window", win, "y"});
      for (int i = 0; i < 200 && scene == 0; ++i) {
        std::string text = readText(game / "scene.pid");
        if (!text.empty() && text.back() == '\n') scene = std::stoi(text);
        else std::this_thread::sleep_for(50ms);
      }
      ASSERT_GT(scene, 0) << "the intro's scene did not start";
    } else {
      std::this_thread::sleep_for(500ms);
    }
    key({"windowclose", win});
    EXPECT_EQ(waitFor(o.pid, 5000ms), 0) << readText(cwd / "out.txt");
    EXPECT_EQ(readText(cwd / "out.txt").find("BadWindow"), std::string::npos) << readText(cwd / "out.txt");
    // The scene was ended with the run (and, orphaned, reaped at once).
    if (duringAProgram) {
      bool left = true;
      for (int i = 0; i < 100 && left; ++i) {
        left = kill(scene, 0) == 0;
        if (left) std::this_thread::sleep_for(20ms);
      }
      EXPECT_FALSE(left) << "the started program is still there";
    }
    fs::remove(game / "scene.pid");
  }
}

}  // namespace

namespace {

// The frame at which the trace shows a dump of that name; -1 for none.
long dumpFrame(const std::string& trace, const std::string& name) {
  std::size_t at = trace.find(" dump \"" + name + "\"\n");
  if (at == std::string::npos) return -1;
  std::size_t line = trace.rfind('\n', at);
  return std::stol(trace.substr(line == std::string::npos ? 0 : line + 1));
}

// The window's keys: F1's help and the pause's sign are the window's own,
// never in an F12 picture; the pause stops the PC's frames, fast-forward
// runs them faster; and the recording of it all replays to the same
// screens at the same frames.
TEST_F(OnXvfbPlaying, PauseFastForwardAndTheKeyHelpAreTheWindowsAndTheirSessionReplays) {
  TempDir shots, replay;
  writeMinimalGame(replay.path());
  Opened o = open({"--shots", shots.path(), "--record", cwd / "session.script", "--trace", cwd / "trace.txt"});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  std::string win = std::to_string(o.window);
  // Each F12 picture's name, in order, once written.
  std::vector<std::string> names;
  auto shoot = [&]() {
    key({"key", "--window", win, "F12"});
    for (int i = 0; i < 200; ++i) {
      std::vector<std::string> now;
      for (const auto& e : fs::directory_iterator(shots.path())) now.push_back(e.path().stem().string());
      if (now.size() > names.size()) {
        std::sort(now.begin(), now.end());
        for (const auto& n : now)
          if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        std::this_thread::sleep_for(100ms);  // written in full
        return names.back();
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no screenshot";
    return std::string();
  };
  auto shot = [&](const std::string& name) { return readPng(shots / (name + ".png")); };

  ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("title")));
  key({"key", "--window", win, "F1"});
  Picture help = x_.grab(o.window);
  for (int i = 0; i < 200 && differences(help, dumped("title")) == 0; ++i) {
    std::this_thread::sleep_for(50ms);
    help = x_.grab(o.window);
  }
  ASSERT_EQ(help.w, o.w);
  EXPECT_GT(differences(help, dumped("title")), 0) << "no help shown";
  EXPECT_EQ(shot(shoot()).rgb, dumped("title").rgb);
  key({"key", "--window", win, "F1"});
  EXPECT_TRUE(shownAt(o.window, o.w, o.h, dumped("title")));

  key({"key", "--window", win, "Return"});
  ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("slots")));
  key({"key", "--window", win, "Return"});
  ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("intro")));
  key({"key", "--window", win, "n"});
  stillPicture(o.window, dumped("map"));

  // Paused: the same frame a second apart (70 frames, were it running),
  // the sign in the window only.
  key({"key", "--window", win, "F9"});
  std::this_thread::sleep_for(300ms);
  std::string pausedFirst = shoot();
  std::this_thread::sleep_for(1000ms);
  std::string pausedLast = shoot();
  EXPECT_GT(differences(x_.grab(o.window), shot(pausedLast)), 0) << "no sign of the pause";
  key({"key", "--window", win, "F9"});
  std::this_thread::sleep_for(300ms);
  std::string resumed = shoot();

  // Fast: the frames between two pictures against the real time around them.
  auto before = std::chrono::steady_clock::now();
  std::string fastFirst = shoot();
  key({"keydown", "--window", win, "F10"});
  std::this_thread::sleep_for(1500ms);
  key({"keyup", "--window", win, "F10"});
  std::string fastLast = shoot();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  x_.close(o.window);
  ASSERT_EQ(waitFor(o.pid, 5000ms), 0) << readText(cwd / "out.txt");

  std::string trace = readText(cwd / "trace.txt");
  EXPECT_EQ(dumpFrame(trace, pausedFirst), dumpFrame(trace, pausedLast)) << trace;
  EXPECT_GT(dumpFrame(trace, resumed), dumpFrame(trace, pausedLast)) << trace;
  long fastFrames = dumpFrame(trace, fastLast) - dumpFrame(trace, fastFirst);
  std::printf("fast-forward: %ld frames in %.2f s, %.1f times the real time's\n", fastFrames, seconds,
              fastFrames / (70.0 * seconds));
  EXPECT_GE(fastFrames, static_cast<long>(4 * 70 * seconds)) << trace;

  // None of the window's keys reached the game, and the replay shows
  // every picture taken, the last after the fast run among them.
  std::string script = readText(cwd / "session.script");
  RunResult again = runHeadless(replay.path(), script, clockOf(script));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.trace, trace) << script;
  for (const auto& name : names) EXPECT_EQ(readPng(replay / (name + ".png")).rgb, shot(name).rgb) << name;
}

}  // namespace

namespace {

// The names of the files in dir, none when there is no dir.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Standard output and error of a run once they say something, a while
// given.
std::string saidOnceItSays(const std::string& file, const std::string& what) {
  std::string said;
  for (int i = 0; i < 200 && (said = readText(file)).find(what) == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  return said;
}

// On a full disk: F12 says what failed and leaves neither the picture nor
// the folder made for it, and the game goes on (F12 too, once there is
// room); a recording that cannot begin is said before the play (status 2)
// and leaves no file; one that fills the disk as it records ends the run
// (status 1), saying so, and replays up to there.
TEST_F(OnXvfbPlaying, OnAFullDiskPicturesAndRecordingsSayWhatFailedAndLeaveNothingHalfMade) {
  TempDir disk, shots, replay;
  std::string why = mountSmallDisk(disk.path(), std::size_t{1} << 20);
  if (!why.empty()) GTEST_SKIP() << why;
  leaveRoom(disk.path(), 0);

  Opened o = open({"--shots", disk / "new/shots", "--trace", cwd / "trace.txt"});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  std::string win = std::to_string(o.window);
  ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("title")));
  key({"key", "--window", win, "F12"});
  std::string said = saidOnceItSays(cwd / "out.txt", "screenshot");
  EXPECT_NE(said.find("rpg: cannot write the screenshot \"" + disk / "new/shots/rpg-"), std::string::npos) << said;
  EXPECT_NE(said.find(".png\" (No space left on device)"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(disk / "new")) << "the folder made for it is gone";
  key({"key", "--window", win, "Return"});
  EXPECT_TRUE(shownAt(o.window, o.w, o.h, dumped("slots"))) << "the game goes on";
  fs::remove(disk / ".filler");
  key({"key", "--window", win, "F12"});
  std::vector<std::string> taken;
  for (int i = 0; i < 200 && (taken = filesIn(disk / "new/shots")).empty(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(taken.size(), 1u);
  std::this_thread::sleep_for(200ms);  // written in full
  EXPECT_EQ(readPng(disk / "new/shots/" + taken[0]).rgb, dumped("slots").rgb);
  closeAndWait(o);
  std::string trace = readText(cwd / "trace.txt");
  EXPECT_NE(trace.find(" dump \"" + taken[0].substr(0, taken[0].size() - 4) + "\"\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" dump "), trace.rfind(" dump ")) << "only the picture taken is traced: " << trace;

  // A recording on a full disk, said before the window opens.
  leaveRoom(disk.path(), 0);
  pid_t pid = start({RPG_BINARY, "--game-dir", game.path(), "--record", disk / "session.script"},
                    {"DISPLAY=" + x_.name(), "ASAN_OPTIONS=detect_leaks=0"}, cwd.path(), cwd / "out.txt");
  EXPECT_EQ(waitFor(pid, 5000ms), 2);
  said = readText(cwd / "out.txt");
  EXPECT_NE(said.find("rpg: cannot write the recording \"" + disk / "session.script" + "\": the disk is full"),
            std::string::npos) << said;
  EXPECT_EQ(said.find("session recorded"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(disk / "session.script")) << "no file left behind";

  // A recording begun, then the disk full: each picture taken is a step of
  // it, until one no longer fits.
  fs::remove(disk / ".filler");
  o = open({"--record", disk / "session.script", "--shots", shots.path()});
  ASSERT_NE(o.window, 0u) << readText(cwd / "out.txt");
  ASSERT_TRUE(shownAt(o.window, o.w, o.h, dumped("title")));
  leaveRoom(disk.path(), 0);
  std::vector<std::string> keys = {"xdotool", "key", "--delay", "15", "--window", std::to_string(o.window)};
  keys.insert(keys.end(), 300, "F12");
  // The run may end before the keys do: xdotool's status says nothing here.
  waitFor(start(keys, {"DISPLAY=" + x_.name()}), 30000ms);
  EXPECT_EQ(waitFor(o.pid, 10000ms), 1);
  said = readText(cwd / "out.txt");
  EXPECT_NE(said.find("rpg: cannot write the recording \"" + disk / "session.script" +
                      "\": the disk is full; it holds the steps up to there and replays"),
            std::string::npos) << said;
  EXPECT_EQ(said.find("session recorded"), std::string::npos) << said;
  std::string script = readText(disk / "session.script");
  writeMinimalGame(replay.path());
  RunResult again = runHeadless(replay.path(), script, clockOf(script));
  EXPECT_EQ(again.status, 0) << script;
  std::vector<std::string> replayed;
  for (const auto& name : filesIn(replay.path()))
    if (name.rfind("rpg-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png") replayed.push_back(name);
  EXPECT_FALSE(replayed.empty()) << "the steps up to there: " << script;
  for (const auto& name : replayed) EXPECT_EQ(readPng(replay / name).rgb, readPng(shots / name).rgb) << name;
  umount2(disk.path().c_str(), MNT_DETACH);
}

}  // namespace
