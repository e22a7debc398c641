#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/files/gamefiles.h"
#include "rt/state.h"
#include "tests/support/gamedir.h"
#include "tests/support/world_support.h"
#include "world/mapfiles.h"
#include "tests/support/mapview_reference.h"

namespace {

const char* const toTheMap = "type Enter\ntype Enter\ntype n\n";

struct View {
  uint64_t frame;
  int x, y, scrollX, scrollY, facing, anim;
};

std::vector<View> viewsOf(const std::string& trace) {
  std::vector<View> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    View v{};
    char name[16];
    if (std::sscanf(line.c_str(), "%llu %15s %d %d %d %d %d %d",
                    reinterpret_cast<unsigned long long*>(&v.frame), name, &v.x, &v.y,
                    &v.scrollX, &v.scrollY, &v.facing, &v.anim) == 8 &&
        std::strcmp(name, "view") == 0)
      out.push_back(v);
  }
  return out;
}

// The drawings of steps only: a standing redraw follows another view at rest.
std::vector<View> stepViews(const std::vector<View>& all) {
  std::vector<View> out;
  for (std::size_t k = 0; k < all.size(); ++k) {
    bool atRest = all[k].scrollX == 0 && all[k].scrollY == 0;
    bool prevAtRest = k > 0 && all[k - 1].scrollX == 0 && all[k - 1].scrollY == 0;
    if (!(atRest && prevAtRest)) out.push_back(all[k]);
  }
  return out;
}

int countLines(const std::string& trace, const std::string& event) {
  int n = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    auto sp = line.find(' ');
    if (sp != std::string::npos && line.compare(sp + 1, std::string::npos, event) == 0) ++n;
  }
  return n;
}

// Checks five drawings of one step onto (x, y): dx, dy the direction of the move.
void expectStep(const std::vector<View>& v, std::size_t first, int x, int y, int dx, int dy,
                int facing) {
  ASSERT_GE(v.size(), first + 5);
  for (int k = 0; k < 5; ++k) {
    const View& w = v[first + k];
    EXPECT_EQ(w.x, x) << "drawing " << first + k;
    EXPECT_EQ(w.y, y) << "drawing " << first + k;
    EXPECT_EQ(w.scrollX, dx * (16 - 4 * k)) << "drawing " << first + k;
    EXPECT_EQ(w.scrollY, dy * (16 - 4 * k)) << "drawing " << first + k;
    EXPECT_EQ(w.facing, facing) << "drawing " << first + k;
  }
}

void writeCells(const std::string& dir, const std::vector<int16_t>& cells) {
  Bytes data(8192);
  for (int k = 0; k < 4096; ++k) {
    data[2 * k] = static_cast<uint8_t>(cells[k] & 0xFF);
    data[2 * k + 1] = static_cast<uint8_t>((cells[k] >> 8) & 0xFF);
  }
  writeFile(dir, "map/rpg.map", imageFile(data));
}

void writeLinks(const std::string& dir, const std::map<int, std::string>& records) {
  Bytes lnk(7 + 4096 * 12, ' ');
  Bytes head = imageFile({});
  std::copy(head.begin(), head.end(), lnk.begin());
  for (const auto& [cell, rec] : records)
    for (std::size_t k = 0; k < 12; ++k) lnk[7 + 12 * cell + k] = k < rec.size() ? rec[k] : ' ';
  writeFile(dir, "map/rpg.lnk", lnk);
}

int cellIndex(int x, int y) { return 64 * y + x; }

// Base frames without clear pixels, so that a picture does not depend on
// what frameBuffer held before it.
void writeOpaqueSheet(const std::string& dir) {
  Bytes sheet(64 * 264);
  fillTestSheet(sheet.data());
  for (int n = 0; n < 3; ++n)
    for (int k = 0; k < 256; ++k)
      if (sheet[264 * n + 4 + k] == 0) sheet[264 * n + 4 + k] = static_cast<uint8_t>(200 + n);
  writeFile(dir, "map/rpg.pmp", imageFile(sheet));
}

TEST(MapLoopTest, EntryScrollsOntoStartCellThenWalksAndStops) {
  TempDir dir;
  writeMinimalGame(dir.path(), 10, 10);
  writeOpaqueSheet(dir.path());
  // Many kinds of cell, but none on row 10 that blocks or starts a battle.
  std::vector<int16_t> cells(4096);
  for (int k = 0; k < 4096; ++k) cells[k] = static_cast<int16_t>(51 + k % 13);
  for (int k = 0; k < 4096; k += 7)
    if (k / 64 != 10) cells[k] = static_cast<int16_t>(k % 3 == 0 ? 5 : 20);
  writeCells(dir.path(), cells);
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) +
                                            "hold Right\npasses 3\nrelease\npasses 4\ndump walk\nend\n",
                            4320000, 1000000, 2);
  EXPECT_EQ(r.status, 0);
  std::vector<View> v = stepViews(viewsOf(r.trace));
  ASSERT_EQ(v.size(), 20u) << r.trace;
  for (int s = 0; s < 4; ++s) expectStep(v, 5 * s, 10 + s, 10, 1, 0, 1);
  // Each drawing stays on the screen for the pace: two frames apart.
  EXPECT_EQ(v[1].frame - v[0].frame, 2u);

  ScreenDump d = readScreenDump(dir / "walk.screen");
  ASSERT_TRUE(d.ok);
  WorldMachine m;
  setMachine(&m);
  setGameDirectory(dir.path());
  resetProgramState();
  loadMapFiles();
  const View& last = v.back();
  state.playerX = static_cast<int16_t>(last.x);
  state.playerY = static_cast<int16_t>(last.y);
  state.facing = static_cast<int16_t>(last.facing);
  std::vector<View> all = viewsOf(r.trace);
  state.animFrame = static_cast<int16_t>(all.back().anim);
  std::vector<uint8_t> expected(64000, 0);
  composeMapViewReference(expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d.pixels.begin()));
  resetProgramState();
}

TEST(MapLoopTest, WalksEveryWayAcrossTheEdges) {
  TempDir dir;
  writeMinimalGame(dir.path(), 63, 0);
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) +
                                            "hold Right\npasses 1\nhold Up\npasses 1\nhold Left\n"
                                            "passes 1\nhold Down\npasses 1\nrelease\npasses 2\nend\n");
  std::vector<View> v = stepViews(viewsOf(r.trace));
  ASSERT_EQ(v.size(), 25u) << r.trace;
  expectStep(v, 0, 63, 0, 1, 0, 1);
  expectStep(v, 5, 0, 0, 1, 0, 1);
  expectStep(v, 10, 0, 63, 0, -1, 3);
  expectStep(v, 15, 63, 63, -1, 0, 2);
  expectStep(v, 20, 63, 0, 0, 1, 4);
}

TEST(MapLoopTest, BlockedMovesNeitherMoveNorTurnNorDraw) {
  TempDir dir;
  writeMinimalGame(dir.path(), 10, 10);
  std::vector<int16_t> cells(4096, 60);
  cells[cellIndex(9, 10)] = 30;
  cells[cellIndex(10, 9)] = 11;
  cells[cellIndex(10, 11)] = -1;
  writeCells(dir.path(), cells);
  // Long enough for the base tile to change frame while blocked.
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) +
                                            "hold Left\npasses 40\nhold Up\npasses 40\nhold Down\n"
                                            "passes 40\nhold Space\npasses 5\nend\n");
  std::vector<View> all = viewsOf(r.trace);
  ASSERT_GT(all.size(), 5u) << "no redraw by the animation";
  expectStep(all, 0, 10, 10, 1, 0, 1);
  for (std::size_t k = 5; k < all.size(); ++k) {
    EXPECT_EQ(all[k].x, 10);
    EXPECT_EQ(all[k].y, 10);
    EXPECT_EQ(all[k].scrollX, 0);
    EXPECT_EQ(all[k].scrollY, 0);
    EXPECT_EQ(all[k].facing, 1);
  }
}

// The first frame from `from` on at which the clock shows more than limit
// seconds since start, compared in single precision as the game does (the
// headless clock: 100/70 hundredths a frame; a reading below the start has
// passed midnight and counts a day more).
uint64_t firstFramePast(uint64_t from, uint32_t clock0, float start, float limit) {
  for (uint64_t f = from;; ++f) {
    float now = static_cast<float>(((clock0 + f * 100 / 70) % 8640000) / 100.0);
    if (now < start) now += 86400.0f;
    if (now - limit > start) return f;
  }
}

TEST(MapLoopTest, BaseTileFramesFollowTheClockAcrossMidnight) {
  const std::string script = std::string(toTheMap) + "passes 700\nend\n";
  uint64_t mapStart = 0;
  {
    TempDir dir;
    writeMinimalGame(dir.path(), 10, 10);
    std::vector<View> all = viewsOf(runHeadless(dir.path(), script).trace);
    ASSERT_FALSE(all.empty());
    mapStart = all[0].frame;
  }
  // Midday, and three seconds into the map loop the clock passes midnight.
  for (uint32_t clock0 : {4320000u, static_cast<uint32_t>(8640000 - mapStart * 100 / 70 - 300)}) {
    TempDir dir;
    writeMinimalGame(dir.path(), 10, 10);
    std::vector<View> all = viewsOf(runHeadless(dir.path(), script, clock0).trace);
    ASSERT_GE(all.size(), 5u + 16u) << "clock " << clock0;
    auto clockAt = [&](uint64_t f) {
      return static_cast<float>(((clock0 + f * 100 / 70) % 8640000) / 100.0);
    };
    // The cycle starts with the map loop, at its first drawing; the frame
    // is 0 then. The passes begin after the entry step and its fade-in,
    // come once a frame, and two frames apart after a redraw (the pace).
    float start = clockAt(all[0].frame);
    uint64_t pass = all[4].frame + 2 + 64;
    std::vector<std::pair<uint64_t, int>> expected;
    auto redraw = [&](float limit, int frame) {
      uint64_t f = firstFramePast(pass, clock0, start, limit);
      expected.push_back({f, frame});
      pass = f + 2;
      return f;
    };
    while (expected.size() < all.size() - 5) {
      redraw(1.0f, 1);
      redraw(1.5f, 0);
      start = clockAt(redraw(2.0f, 2));
      redraw(0.5f, 0);
    }
    for (std::size_t k = 0; k + 5 < all.size(); ++k) {
      EXPECT_EQ(all[5 + k].anim, expected[k].second) << "clock " << clock0 << " redraw " << k;
      EXPECT_EQ(all[5 + k].frame, expected[k].first) << "clock " << clock0 << " redraw " << k;
    }
  }
}

TEST(MapLoopTest, BattleFollowsTheSeededGeneratorAndQuitShowsTheTitle) {
  TempDir dir;
  writeMinimalGame(dir.path(), 10, 10);
  writeCells(dir.path(), std::vector<int16_t>(4096, 31));
  writeProgram(dir.path(), "fight", "printf '%s\\n' \"fight $1\" >> calls.log\nprintf 'Quit\\r\\n' > temp.loc");
  // The clock 12:00:00 seeds the generator with 5825792.
  Generator g{5825792};
  int steps = 1;
  while (roundEven(g.next() * 10) != 5) ++steps;
  int k = roundEven(g.next() * 3);
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) + "hold Right\npolls 2\ndump title\nend\n");
  EXPECT_EQ(r.status, 0);
  std::vector<View> v = viewsOf(r.trace);
  EXPECT_EQ(v.size(), 5u * steps);
  EXPECT_EQ(countLines(r.trace, "battle " + std::to_string(k)), 1) << r.trace;
  EXPECT_EQ(readText(dir / "calls.log"), "fight fight\\grass1\n");
  EXPECT_EQ(countLines(r.trace, "title"), 2);
  ScreenDump d = readScreenDump(dir / "title.screen");
  ASSERT_TRUE(d.ok);
  for (int i = 0; i < 320 * 140; ++i)
    ASSERT_EQ(d.pixels[i], static_cast<uint8_t>((i % 320 + i / 320) & 0xFF)) << "pixel " << i;
}

TEST(MapLoopTest, ChainOfTwoVillagesThenAVillageAndTheStatusScreenInOneStep) {
  TempDir dir;
  writeMinimalGame(dir.path(), 10, 10);
  writeLinks(dir.path(), {{cellIndex(11, 10), "town1"}, {cellIndex(12, 5), "town3"}});
  writeProgram(dir.path(), "villages",
               "printf '%s\\n' \"villages $1\" >> calls.log\n"
               "case \"$1\" in\n"
               "  'town1       ') printf 'town2   0000\\r\\n' > temp.loc;;\n"
               "  'town2   0000') printf '        1205\\r\\n' > temp.loc;;\n"
               "  *) printf '        1306\\r\\n' > temp.loc;;\n"
               "esac");
  writeProgram(dir.path(), "stats",
               "echo stats >> calls.log\ncp temp.loc seen.loc\nprintf 'quit\\r\\n' > temp.loc");
  // The step onto (11, 10) runs town1 and town2, which hands back (12, 5):
  // a link cell, run at the next step, in which Esc is read.
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) +
                                            "hold Right\npasses 1\nhold Esc\npolls 1\nend\n");
  EXPECT_EQ(r.status, 0);
  // The whole 12-character record, trailing blanks included.
  EXPECT_EQ(readText(dir / "calls.log"),
            "villages town1       \nvillages town2   0000\nvillages town3       \nstats\n");
  // The position after the village of the same step: 11 bytes.
  EXPECT_EQ(readText(dir / "seen.loc"), std::string(" 13 \r\n 6 \r\n"));
  std::size_t from = r.trace.find(" view ");
  ASSERT_NE(from, std::string::npos);
  std::string mapPart = r.trace.substr(from, r.trace.find(" exec \"stats\"", from) - from);
  // Once before each chain of villages, once for the status screen.
  EXPECT_EQ(countLines(mapPart, "fade-down 100"), 3) << mapPart;
  EXPECT_EQ(countLines(r.trace, "title"), 2);
  EXPECT_EQ(stepViews(viewsOf(r.trace)).size(), 10u);
}

struct StatusCase {
  const char* answer;  // printf text; empty leaves the file as written
  bool leaves;
};
const char* const resumeScript = "hold Esc\npasses 1\nhold Right\npasses 1\nrelease\nframes 300\nend\n";
const char* const leaveScript = "hold Esc\nframes 300\nend\n";

TEST(MapLoopTest, StatusAnswerQuitLeavesAnyOtherResumes) {
  const StatusCase cases[] = {{"", false}, {"Quit\\r\\n", false}, {"quitting, now\\r\\n", true},
                              {"  quit\\r\\n", true}};
  for (const auto& c : cases) {
    TempDir dir;
    writeMinimalGame(dir.path(), 10, 10);
    std::string body = "echo stats >> calls.log";
    if (*c.answer) body += std::string("\nprintf '") + c.answer + "' > temp.loc";
    writeProgram(dir.path(), "stats", body);
    RunResult r = runHeadless(dir.path(),
                              std::string(toTheMap) + (c.leaves ? leaveScript : resumeScript));
    EXPECT_EQ(r.status, 0) << c.answer;
    std::vector<View> v = stepViews(viewsOf(r.trace));
    EXPECT_EQ(readText(dir / "calls.log"), "stats\n") << c.answer;
    EXPECT_EQ(countLines(r.trace, "title"), c.leaves ? 2 : 1) << c.answer;
    EXPECT_EQ(v.size(), c.leaves ? 5u : 10u) << c.answer;
  }
}

// The link table is opened, read and closed at every map step, as it stands
// on the disk then: one replaced between steps, even under a name of
// another case, is followed at the next step.
TEST(MapLoopTest, TheLinkTableIsReadAtEveryStepAsItStandsOnDisk) {
  TempDir dir;
  writeMinimalGame(dir.path(), 10, 10);
  writeLinks(dir.path(), {{cellIndex(10, 10), "town1"}});
  std::filesystem::rename(dir / "map/rpg.lnk", dir / "map/next.lnk");
  writeLinks(dir.path(), {});
  writeProgram(dir.path(), "stats",
               "echo stats >> calls.log\nrm map/rpg.lnk\nmv map/next.lnk map/RPG.LNK\n"
               "printf 'stay\\r\\n' > temp.loc");
  writeProgram(dir.path(), "villages",
               "echo \"villages $1\" >> calls.log\nprintf '        1110\\r\\n' > temp.loc");
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) +
                                            "passes 5\nhold Esc\npasses 1\nrelease\npasses 5\nend\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir / "calls.log"), "stats\nvillages town1       \n");
  // One open at every step: each of the script's 11 reads of the port
  // follows one (the hold and the release come at reads the counts end at).
  EXPECT_EQ(countLines(r.trace, "open bytes \"map\\\\rpg.lnk\""), 11) << r.trace;
  EXPECT_FALSE(std::filesystem::exists(dir / "map/rpg.lnk"));
}

}  // namespace
