// The page's benchmark (?bench=STEPS): the map loop walking east on a world
// of its own, on virtual time, every frame that shows something new
// presented to the page as in play. Each such frame's cost, the game's
// drawing of a scrolling step's view and its way into the page's picture,
// is measured on the page's clock; the figures go to the page (rpg.bench).
// And the same world played in real time (?walk=1), for the page's
// figures of a walk as a player sees it.
#include "web/bench.h"

#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/walkworld.h"
#include "hosts/page/web_machine.h"
#include "hosts/scripted.h"
#include "world/maploop.h"

namespace {

// Steps walked before the measured ones: meanwhile the browser compiles
// the hot code anew (its first frames are slower).
constexpr int warmUpSteps = 500;

EM_JS(void, pageBench, (const char* json), { rpgPage.bench(JSON.parse(UTF8ToString(json))); });

// The script's host, presenting every new frame and timing it: from the end
// of the frame before (the game then draws) to this one's picture on the
// canvas. The yields to the browser fall outside.
class BenchHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  std::vector<double> frameMs;

  void onFrame() override {
    double start = lastEnd_;
    if (presentToPage(presenter_, pc()) && start > 0) frameMs.push_back(emscripten_get_now() - start);
    ScriptedHost::onFrame();
    if (emscripten_get_now() - lastYield_ > 30) {
      emscripten_sleep(0);
      lastYield_ = emscripten_get_now();
    }
    lastEnd_ = emscripten_get_now();
  }
  // The walk runs no programs.
  bool runProgram(const ProgramCall&) override { return false; }

 private:
  Presenter presenter_{PixelOrder::rgba};
  double lastEnd_ = 0, lastYield_ = 0;
};

}  // namespace

int runWalk() {
  const std::string dir = "/bench";
  walkworld::makeWorld(dir);
  WebHost host{LinkedPrograms()};
  Machine m(host);
  walkworld::placeInWorld(m, dir);
  try {
    runMapLoop();
  } catch (const ProgramExit&) {
  }
  resetProgramState();
  setMachine(nullptr);
  return 0;
}

int runBench(int steps) {
  const std::string dir = "/bench";
  walkworld::makeWorld(dir);
  std::vector<ScriptStep> script;
  std::string error;
  parseScript("hold Right\npasses " + std::to_string(warmUpSteps + steps) + "\nend\n", script, error);
  BenchHost host(std::move(script), 4320000, UINT64_MAX);
  Machine m(host);
  walkworld::placeInWorld(m, dir);
  double start = emscripten_get_now();
  try {
    runMapLoop();
  } catch (const ProgramExit&) {
  }
  double wall = emscripten_get_now() - start;
  // Five views a step: the warm-up's frames apart.
  const std::vector<double>& all = host.frameMs;
  std::size_t cut = std::min(all.size(), static_cast<std::size_t>(warmUpSteps) * 5);
  std::vector<double> warm(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
  std::vector<double> ms(all.begin() + static_cast<std::ptrdiff_t>(cut), all.end());
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  double warmMax = warm.empty() ? 0.0 : *std::max_element(warm.begin(), warm.end());
  std::string json = "{\"steps\":" + std::to_string(steps) + ",\"frames\":" + std::to_string(ms.size()) +
                     ",\"medianMs\":" + std::to_string(at(0.5)) + ",\"p99Ms\":" + std::to_string(at(0.99)) +
                     ",\"maxMs\":" + std::to_string(ms.empty() ? 0.0 : ms.back()) +
                     ",\"warmUpSteps\":" + std::to_string(warmUpSteps) +
                     ",\"warmUpMaxMs\":" + std::to_string(warmMax) + ",\"wallMs\":" + std::to_string(wall) + "}";
  pageBench(json.c_str());
  resetProgramState();
  setMachine(nullptr);
  return 0;
}
