// The page's benchmark (?bench=STEPS): the map loop walking east on a world
// of its own, on virtual time, every frame that shows something new
// presented to the page as in play. Each such frame's cost, the game's
// drawing of a scrolling step's view and its way into the page's picture,
// is measured on the page's clock; the figures go to the page (rpg.bench).
#include "web/bench.h"

#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/console.h"
#include "machine/gamefiles.h"
#include "machine/headless/headless.h"
#include "machine/web/web_machine.h"
#include "rt/state.h"
#include "world/maploop.h"

namespace {

namespace fs = std::filesystem;

// Steps walked before the measured ones: meanwhile the browser compiles
// the hot code anew (its first frames are slower).
constexpr int warmUpSteps = 500;

EM_JS(void, pageBench, (const char* json), { rpgPage.bench(JSON.parse(UTF8ToString(json))); });

void writeImage(const fs::path& p, const std::vector<uint8_t>& data, std::size_t padTo = 0) {
  fs::create_directories(p.parent_path());
  std::vector<uint8_t> out(std::max(7 + data.size(), padTo), ' ');
  const uint8_t head[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(data.size() & 0xFF),
                           static_cast<uint8_t>(data.size() >> 8)};
  std::copy(head, head + 7, out.begin());
  std::copy(data.begin(), data.end(), out.begin() + 7);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                           static_cast<std::streamsize>(out.size()));
}

// The native walk benchmark's world: every cell walkable, drawn over the
// base tile, never a battle; tiles with holes; no links.
void makeWorld(const std::string& dir) {
  std::vector<uint8_t> map(8192);
  for (int k = 0; k < 4096; ++k) map[2 * k] = static_cast<uint8_t>(51 + k % 13);
  writeImage(fs::path(dir) / "map/rpg.map", map);
  std::vector<uint8_t> sheet(64 * 264);
  for (int n = 0; n < 64; ++n) {
    uint8_t* s = sheet.data() + 264 * n;
    s[0] = 128;
    s[2] = 16;
    for (int k = 0; k < 256; ++k) s[4 + k] = ((k + n) % 5 == 0) ? 0 : static_cast<uint8_t>(1 + k);
  }
  writeImage(fs::path(dir) / "map/rpg.pmp", sheet);
  std::vector<uint8_t> pal(1024);
  for (int k = 0; k < 1024; ++k) pal[k] = static_cast<uint8_t>(k % 64);
  writeImage(fs::path(dir) / "palettes/rpg.pal", pal);
  writeImage(fs::path(dir) / "map/rpg.lnk", {}, 7 + 4096 * 12);
}

// The script's host, presenting every new frame and timing it: from the end
// of the frame before (the game then draws) to this one's picture on the
// canvas. The yields to the browser fall outside.
class BenchHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  std::vector<double> frameMs;

  void onFrame() override {
    double start = lastEnd_;
    if (presenter_.presentIfChanged(pc()) && start > 0) frameMs.push_back(emscripten_get_now() - start);
    HeadlessHost::onFrame();
    if (emscripten_get_now() - lastYield_ > 30) {
      emscripten_sleep(0);
      lastYield_ = emscripten_get_now();
    }
    lastEnd_ = emscripten_get_now();
  }
  bool runProgram(const std::vector<std::string>&, const std::string&, const std::string&) override {
    return false;
  }

 private:
  WebPresenter presenter_;
  double lastEnd_ = 0, lastYield_ = 0;
};

}  // namespace

int runBench(int steps) {
  const std::string dir = "/bench";
  makeWorld(dir);
  std::vector<ScriptStep> script;
  std::string error;
  parseScript("hold Right\npasses " + std::to_string(warmUpSteps + steps) + "\nend\n", script, error);
  BenchHost host(std::move(script), 4320000, UINT64_MAX);
  Machine m(host);
  setMachine(&m);
  setGameDirectory(dir);
  resetProgramState();
  m.setGraphicsMode();
  allocateFrameBuffer();
  state.playerX = 10;
  state.playerY = 10;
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
