// The demo tour runs to its end on the demo game, as play.sh runs it.
#include <sstream>

#include <gtest/gtest.h>

#include "tests/tools/tools_support.h"

namespace {

struct TraceLine {
  uint64_t frame = 0;
  std::string event, args;
};

std::vector<TraceLine> parseTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    TraceLine t;
    words >> t.frame >> t.event;
    std::getline(words, t.args);
    if (!t.args.empty() && t.args[0] == ' ') t.args.erase(0, 1);
    lines.push_back(t);
  }
  return lines;
}

TEST(Tour, RunsToQuitOnTheDemoGame) {
  TempDir t;
  ToolRun made = runTool({toolPath("rpgtool"), "pack", std::string(RPG_SOURCE_DIR) + "/demo/game", t / "game"});
  ASSERT_EQ(made.status, 0) << "rpgtool pack (is the target built?): " << made.error;
  ASSERT_EQ(runTool({"/bin/mkdir", t / "tour"}).status, 0);
  ToolRun run = runTool({RPG_BINARY, "--headless", "--game-dir", t / "game", "--script",
                         std::string(RPG_SOURCE_DIR) + "/demo/tour.script", "--trace",
                         t / "trace.txt"},
                        t / "tour");
  ASSERT_EQ(run.status, 0) << run.error << run.output;

  const char* const dumps[] = {"01-title", "02-title-quit", "03-slots",      "04-intro-offer",
                               "05-map",   "06-walked",     "07-title-again"};
  for (const char* dump : dumps) {
    EXPECT_TRUE(fileExists(t / "tour/" + std::string(dump) + ".png")) << dump;
    EXPECT_EQ(readFile(t / "tour/" + std::string(dump) + ".screen").size(), 64000u + 768u)
        << dump;
  }
  // The walk changed the picture, and the title came back as it was shown.
  Bytes map = readFile(t / "tour/05-map.screen");
  Bytes walked = readFile(t / "tour/06-walked.screen");
  EXPECT_FALSE(map == walked);
  Bytes title = readFile(t / "tour/01-title.screen");
  Bytes again = readFile(t / "tour/07-title-again.screen");
  EXPECT_TRUE(title == again);

  // The status program's "quit" ended the game; Quit on the title ended the
  // program, one fade after the last key and not by running out of script.
  std::vector<TraceLine> trace = parseTrace(readText(t / "trace.txt"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().event, "exit");
  EXPECT_EQ(trace.back().args, "0");
  uint64_t lastKey = 0;
  for (const auto& l : trace)
    if (l.event == "key") lastKey = l.frame;
  EXPECT_GT(lastKey, 0u);
  EXPECT_LT(trace.back().frame - lastKey, 150u) << "the tour's last wait is 300 frames";
}

}  // namespace
