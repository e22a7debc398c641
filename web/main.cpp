// The page's entry: the game in the browser. The page (page.js) hands over
// its URL's settings as a command line:
//   [--script FILE] [--trace FILE] [--pace N] [--max-frames N] [--bench STEPS] [--walk 1]
// With a script the headless runner plays it in the page (the test hook);
// --bench times walking (bench.cpp), --walk plays its world in real time;
// otherwise the game is played on the keyboard and gamepads. The game's
// files are in /game, preloaded with the page; dumps land in /run/dumps.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "flow/program.h"
#include "hosts/input/counts.h"
#include "os/files/gamefiles.h"
#include "hosts/page/saves.h"
#include "hosts/page/web_machine.h"
#include "web/bench.h"
#include "web/page_programs.h"

namespace {

EM_JS(void, pageEnded, (int status), { rpgPage.ended(status); });
EM_JS(void, pageFailed, (const char* text), { rpgPage.failed(UTF8ToString(text)); });

struct PageOptions {
  std::string script, trace;
  int pace = 2;
  uint64_t maxFrames = 1000000;
  int benchSteps = 0;
  bool walk = false;
};

bool parse(int argc, char** argv, PageOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) {
      error = arg + " needs a value";
      return false;
    }
    std::string value = argv[++i];
    bool ok = true;
    if (arg == "--script") o.script = value;
    else if (arg == "--trace") o.trace = value;
    else if (arg == "--pace") ok = parseCount(value, o.pace) && o.pace <= 1000;
    else if (arg == "--max-frames") ok = parseCount(value, o.maxFrames) && o.maxFrames > 0;
    else if (arg == "--bench") ok = parseCount(value, o.benchSteps) && o.benchSteps > 0 && o.benchSteps <= 100000;
    else if (arg == "--walk") ok = (o.walk = value == "1");
    else ok = false;
    if (!ok) {
      error = "bad setting " + arg + " \"" + value + "\"";
      return false;
    }
  }
  return true;
}

int run(Machine& m, const PageOptions& o) {
  if (!o.trace.empty() && !m.openTrace(o.trace)) return 1;
  setGameDirectory("/game");
  return runProgramOn(m, o.pace);
}

int play(const PageOptions& o) {
  keepSavesInBrowser("/game");
  mkdir("/run", 0755);
  mkdir("/run/dumps", 0755);
  if (chdir("/run/dumps") != 0) return 1;
  if (o.script.empty()) {
    WebHost host(pagePrograms());
    Machine m(host);
    return run(m, o);
  }
  auto reader = std::make_unique<ScriptReader>();
  std::string error;
  if (!reader->open(o.script, error)) {
    pageFailed(error.c_str());
    return 2;
  }
  WebScriptHost host(pagePrograms(), std::move(reader), 4320000, o.maxFrames);
  Machine m(host);
  return run(m, o);
}

}  // namespace

int main(int argc, char** argv) {
  PageOptions o;
  std::string error;
  if (!parse(argc, argv, o, error)) {
    pageFailed(error.c_str());
    return 2;
  }
  int status = o.benchSteps ? runBench(o.benchSteps) : o.walk ? runWalk() : play(o);
  pageEnded(status);
  return status;
}
