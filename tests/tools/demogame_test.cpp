// The demo game packed from its sources, read back with the game's own readers.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "gfx/console.h"
#include "hosts/headless/headless.h"
#include "os/files/gamefiles.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/textops.h"
#include "tests/support/world_support.h"
#include "tests/tools/tools_support.h"
#include "world/cells.h"
#include "world/mapfiles.h"

namespace {

// Hands back the tool's whole result instead of checking it, because one caller expects the pack
// to fail.
ToolRun pack(const std::string& out) {
  return runTool({toolPath("rpgtool"), "pack", std::string(RPG_SOURCE_DIR) + "/demo/game", out});
}

class DemoGame : public testing::Test {
 protected:
  // The game is packed once and shared by the suite, so what a test writes into it stays for the
  // tests after it, such as the saves/p1.nfo that leaveVillage makes.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    made_ = pack(dir_->path() + "/game");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    // Checked here and not in the suite's set-up, so a failed pack stops each test before its body
    // with the tool's own message.
    ASSERT_EQ(made_.status, 0) << "rpgtool pack failed (is the rpgtool target built?): "
                               << made_.error;
    setMachine(&m);
    resetProgramState();
    setGameDirectory(game());
  }
  void TearDown() override {
    closeAllFiles();
    // m dies with the test object, so the program must not keep pointing at it.
    setMachine(nullptr);
  }

  static std::string game() { return dir_->path() + "/game"; }

  // The 20 lines of a record file, as the game reads them.
  static std::vector<std::string> recordLines(const std::string& dosName, int count) {
    std::vector<std::string> lines;
    FileHandle f = openForReading(dosName);
    for (int i = 0; i < count; ++i) lines.push_back(readLine(f));
    closeFile(f);
    return lines;
  }
  // Columns count from 1: in a line "  mapx = 70" column 10 with count 2 gives "70". The parsed
  // value is rounded, so a fraction just off a whole number does no harm.
  static int number(const std::string& line, int column, int count) {
    return static_cast<int>(std::lround(parseNumber(substring(line, column, count))));
  }

  // Loads the world into the program state.
  static void loadWorld() { loadMapFiles(); }

  static std::string linkRecord(int x, int y) {
    FileHandle f = openForByteAccess("map\\rpg.lnk");
    // Records of 12 bytes lie row by row behind the 7-byte header, and positions count from 1,
    // hence + 8. Cell (40, 19) is record 64 * 19 + 40 = 1256 and starts at position 15080.
    std::string r = readBytesAt(f, 12 * (64 * y + x) + 8, 12);
    closeFile(f);
    return r;
  }

  // The village program's answer for a link record when the player leaves
  // at once, with the new game's record as the current one.
  std::string leaveVillage(const std::string& record) {
    // Copied afresh on each call, so one village's changes to the current record do not reach the
    // next.
    writeFile(game(), "saves/p1.nfo", readText(game() + "/saves/start.nfo"));
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parseScript("type Up Enter\nframes 10000\n", steps, error)) << error;
    HeadlessMachine h(std::move(steps));
    setMachine(&h);
    try {
      // The village has to come back by returning. An exit of the whole program is caught and
      // counted as a failure, so the lines below still run.
      runVillage(record);
    } catch (const ProgramExit&) {
      ADD_FAILURE() << "the village did not end: " << record;
    }
    // h is local and about to be destroyed, so m takes its place again on both paths, after a
    // normal return and after a caught exit.
    setMachine(&m);
    return readText(game() + "/temp.loc");
  }

  WorldMachine m;
  static std::unique_ptr<TempDir> dir_;
  static ToolRun made_;
};

std::unique_ptr<TempDir> DemoGame::dir_;
ToolRun DemoGame::made_;

struct ImageCase {
  const char* file;
  // Bytes of the data part, without the 7 bytes of the header.
  std::size_t length;
};

TEST_F(DemoGame, ImageFilesHaveCompleteDataParts) {
  // The lengths follow from the contents: 256 colours of 4 bytes, 320 x 200 pixels, 64 x 64 cells
  // of 2 bytes, 64 tiles of 264 bytes and 64 x 64 link records of 12 bytes.
  const ImageCase cases[] = {{"palettes/rpg.pal", 1024}, {"graphics/kv.pic", 64000},
                             {"map/rpg.map", 8192},      {"map/rpg.pmp", 16896},
                             {"map/rpg.lnk", 49152}};
  for (const auto& c : cases) {
    Bytes b = readFile(game() + "/" + c.file);
    // Must stop the test on failure, since bytes 5 and 6 are read next.
    ASSERT_GE(b.size(), 7u) << c.file;
    EXPECT_EQ(b[0], 0xFD) << c.file;
    // The length stands low byte first: 64000 is 0xFA00, so byte 5 is 0x00 and byte 6 is 0xFA.
    EXPECT_EQ(static_cast<std::size_t>(b[5] | (b[6] << 8)), c.length) << c.file;
    EXPECT_EQ(b.size(), 7 + c.length) << c.file;
  }
}

TEST_F(DemoGame, PaletteLoadsAndKeepsTextBrighterThanItsShadow) {
  setPalette("palettes\\rpg");
  const auto& dac = m.dacRegisters();
  Bytes file = readFile(game() + "/palettes/rpg.pal");
  // A whole-number brightness weighing red 3, green 6 and blue 1, so full white at 63 a component
  // gives 630.
  auto light = [&](int i) { return dac[3 * i] * 3 + dac[3 * i + 1] * 6 + dac[3 * i + 2]; };
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) {
      // The file spends four bytes on a colour and the registers three. Green of colour 2 is file
      // byte 7 + 8 + 1 = 16 and register 7.
      EXPECT_EQ(dac[3 * i + k], file[7 + 4 * i + k]) << "colour " << i;
      EXPECT_LE(dac[3 * i + k], 63) << "colour " << i;
    }
  // The gradients of the texts: letters 31..16 over shadows 15..0, and the
  // highlight's 63..48 over 47..32, each running dark to light.
  for (int base : {0, 32}) {
    // Equal neighbours are allowed within a gradient. The check after the loop is strict, so the
    // darkest letter shade stays brighter than the lightest shadow shade.
    for (int i = base + 1; i < base + 32; ++i) EXPECT_GE(light(i), light(i - 1)) << i;
    EXPECT_GT(light(base + 16), light(base + 15));
  }
  EXPECT_EQ(light(0), 0) << "colour 0 is the black of shadows and cleared pages";
}

TEST_F(DemoGame, TitlePictureLoadsAndIsCalmUnderTheMenu) {
  // The pixels start at byte 0, so y * 320 + x finds one directly; 64000 of the 64004 bytes are
  // pixels.
  std::vector<uint8_t> block(64004);
  loadImageFile("graphics\\kv.pic", block.data(), block.size());
  // Under the menu texts the picture holds only a few dark shades.
  std::set<uint8_t> shades;
  for (int y = 145; y <= 185; ++y)
    for (int x = 100; x <= 220; ++x) shades.insert(block[y * 320 + x]);
  EXPECT_LE(shades.size(), 4u);
  setPalette("palettes\\rpg");
  for (uint8_t s : shades) {
    const auto& d = m.dacRegisters();
    // The three components together stay under 90, which is an average below 30 on the scale of 0
    // to 63.
    EXPECT_LT(d[3 * s] + d[3 * s + 1] + d[3 * s + 2], 3 * 30) << "shade " << int(s);
  }
}

// Colour 0 is black: inside the part of a picture that its program shows,
// it is a hole in the painting (as between the hills of the grass).
TEST_F(DemoGame, PicturesHaveNoBlackHolesWhereTheyShow) {
  struct Shown {
    std::string file;
    // Both rows are included in the scan.
    int top, bottom;  // rows not covered by the program's panels and texts
  };
  std::vector<Shown> pictures;
  for (const char* b : {"grass1", "desert1", "desert2", "desert4", "cave1"})
    pictures.push_back({std::string("battles\\") + b + ".pic", 20, 135});
  for (int n = 1; n <= 7; ++n) pictures.push_back({"scenes\\scene" + std::to_string(n) + ".pic", 0, 149});
  for (int n = 1; n <= 3; ++n) pictures.push_back({"towns\\village" + std::to_string(n) + ".pic", 20, 139});
  for (const Shown& p : pictures) {
    std::vector<uint8_t> block(64004);
    loadImageFile(p.file, block.data(), block.size());
    // In the scan below, holes++ is reached only for a black pixel, so the position is stored at
    // the first hole while the count goes on to the last.
    int holes = 0, firstX = -1, firstY = -1;
    for (int y = p.top; y <= p.bottom; ++y)
      for (int x = 0; x < 320; ++x)
        if (block[static_cast<std::size_t>(y * 320 + x)] == 0 && holes++ == 0) {
          firstX = x;
          firstY = y;
        }
    EXPECT_EQ(holes, 0) << p.file << ", the first at " << firstX << ", " << firstY;
  }
}

TEST_F(DemoGame, NewGameRecordStartsOnSafeLandWithTheIntroNotOffered) {
  std::vector<std::string> l = recordLines("saves\\start.nfo", 20);
  EXPECT_EQ(l[17], "  gamedist = 0");
  EXPECT_EQ(number(l[17], 14, 2), 0);
  int x = number(l[18], 10, 2), y = number(l[19], 10, 2);
  loadWorld();
  // Stricter than the limit of 30 that other tests here use for cells the player can reach,
  // because the start must also be free of battles.
  EXPECT_GT(cellAt(x, y), 50) << "start (" << x << ", " << y << ") must be enterable, no battle";
  // A record whose first byte is a blank or less names no village.
  EXPECT_LE(linkRecord(x, y)[0], ' ') << "the start cell is no village";
  // The tour walks three cells east and three south from the start.
  for (int i = 1; i <= 3; ++i) {
    // The cells checked form an L: along row y to x + 3, then down that column to y + 3.
    EXPECT_GT(cellAt(x + i, y), 50) << "east " << i;
    EXPECT_GT(cellAt(x + 3, y + i), 50) << "south " << i;
    EXPECT_LE(linkRecord(x + i, y)[0], ' ');
    EXPECT_LE(linkRecord(x + 3, y + i)[0], ' ');
  }
}

TEST_F(DemoGame, RecordFilesHoldTwentyCrLfLines) {
  for (const char* f : {"saves/start.nfo", "saves/1.sav"}) {
    std::string text = readText(game() + "/" + f);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        ++lines;
        // The test of i comes first, so a newline at the very start of the file fails without
        // reading before the text.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << f;
      }
    EXPECT_EQ(lines, 20) << f;
    // Together with the count of 20 this shows that no unfinished line follows the twentieth.
    EXPECT_EQ(text.back(), '\n') << f;
  }
}

TEST_F(DemoGame, UsedSlotHasItsValuesAtTheirColumns) {
  std::vector<std::string> l = recordLines("saves\\1.sav", 20);
  EXPECT_NE(l[0], "Empty");
  EXPECT_NE(substring(l[0], 5, 10).find_first_not_of(' '), std::string::npos) << "a name";
  EXPECT_GT(number(l[1], 11, 2), 0) << "level";
  EXPECT_GT(number(l[2], 8, 4), 0) << "HP";
  EXPECT_GE(number(l[3], 11, 4), number(l[2], 8, 4)) << "HP at most its maximum";
  EXPECT_GE(number(l[5], 11, 3), number(l[4], 8, 3)) << "MP at most its maximum";
  // The colour digits stand alone in their columns.
  const int digitColumn[3] = {8, 10, 12};
  for (int k = 0; k < 3; ++k) {
    std::string d = substring(l[14 + k], digitColumn[k], 1);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0] >= '0' && d[0] <= '7') << "line " << 15 + k << " \"" << l[14 + k] << "\"";
    EXPECT_EQ(substring(l[14 + k], digitColumn[k] + 1, 1), "") << "nothing after the digit";
  }
  loadWorld();
  EXPECT_GT(cellAt(number(l[18], 10, 2), number(l[19], 10, 2)), 30);
}

TEST_F(DemoGame, OtherSlotsAreEmpty) {
  for (const char* f : {"saves\\2.sav", "saves\\3.sav"})
    EXPECT_EQ(recordLines(f, 1)[0], "Empty") << f;
}

TEST_F(DemoGame, WorldIsAnIslandWithWaterAllRound) {
  loadWorld();
  int land = 0;
  for (int i = 0; i < 64; ++i) {
    // Each i yields one cell on each of the four edges, so the loop goes right round the map and
    // meets the corners more than once.
    for (auto [x, y] : {std::pair{i, 0}, std::pair{0, i}, std::pair{i, 63}, std::pair{63, i}})
      EXPECT_LE(cellAt(x, y), 1) << "(" << x << ", " << y << ")";
    for (int j = 0; j < 64; ++j) land += cellAt(i, j) > 30;
  }
  EXPECT_GT(land, 600);
  // Every cell value has a picture in the sheet; map tiles are 16 x 16.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) EXPECT_LE(cellAt(x, y), 63);
  for (int n = 0; n < 64; ++n) {
    const uint8_t* s = tileSprite(n);
    // The width field is eight times the width in pixels, so 16 pixels read as 128.
    EXPECT_EQ(s[0] | (s[1] << 8), 128) << n;
    EXPECT_EQ(s[2] | (s[3] << 8), 16) << n;
  }
  // The base tile has no transparent pixel, so nothing old shows through.
  for (int f = 0; f < 3; ++f)
    for (int p = 0; p < 256; ++p) ASSERT_NE(tileSprite(f)[4 + p], 0) << "frame " << f;
}

TEST_F(DemoGame, VillagesSendThePlayerToAnOrdinaryCell) {
  loadWorld();
  int links = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::string r = linkRecord(x, y);
      // Compared as an unsigned byte, so a first byte of 128 or more is not taken for a negative
      // number and skipped as blank.
      if (static_cast<uint8_t>(r[0]) <= 32) continue;
      ++links;
      EXPECT_GT(cellAt(x, y), 30) << "a village the player can reach";
      // The trimmed name serves the messages; the village gets the full 12-byte record.
      std::string name = r.substr(0, r.find_last_not_of(' ') + 1);
      std::string answer = leaveVillage(r);
      // The answer is eight blanks, two characters each for x and y, and a line end, 14 in all. An
      // exit at (40, 20) reads "        4020" and CR LF. A shorter answer must stop here, because
      // substr(12) throws on a text of fewer than 12 characters.
      ASSERT_GE(answer.size(), 14u);
      EXPECT_EQ(answer.substr(0, 8), "        ");
      EXPECT_EQ(answer.substr(12), "\r\n");
      int ex = number(answer, 9, 2), ey = number(answer, 11, 2);
      EXPECT_GT(cellAt(ex, ey), 30) << name;
      // Leaving onto a link cell would run a village again at once.
      EXPECT_LE(linkRecord(ex, ey)[0], ' ') << name;
      // The sum of both distances allows 0 or 1. The check before it rules out 0, since the
      // village's own cell is a link, so the exit is exactly one step away and not diagonal.
      EXPECT_LE(std::abs(ex - x) + std::abs(ey - y), 1) << name << ": the exit lies beside it";
    }
  // Without this, a map with no villages would pass, as the loop would check nothing.
  EXPECT_GE(links, 2);
}

// The demo is data only: the standard programs, built beside rpg, play it.
TEST(StandardPrograms, AreBuiltBesideTheGameAndRunOnlyWhenTheGameStartsThem) {
  std::string game = std::string(RPG_BUILD_DIR) + "/demo-game";
  std::string programs = std::string(RPG_BUILD_DIR) + "/programs";
  TempDir t;
  writeFile(t.path(), "temp.loc", std::string(" 24 \r\n 30 \r\n"));
  const std::vector<std::string> cases[] = {
      {"cinema", "1"}, {"fight", "fight\\grass1"}, {"villages", "village1    "}, {"stats"}};
  for (const auto& c : cases) {
    struct stat st{};
    EXPECT_NE(stat((game + "/" + c[0]).c_str(), &st), 0) << c[0] << " is in the demo game";
    ASSERT_EQ(stat((programs + "/" + c[0]).c_str(), &st), 0) << c[0];
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR)) << c[0] << " is executable";
    std::vector<std::string> argv = c;
    argv[0] = programs + "/" + argv[0];
    ToolRun r = runTool(argv, t.path());
    EXPECT_EQ(r.status, 2) << c[0];
    EXPECT_NE(r.error.find("the game starts it"), std::string::npos) << c[0] << ": " << r.error;
    EXPECT_EQ(readText(t / "temp.loc"), " 24 \r\n 30 \r\n") << c[0];
  }
}

TEST(DemoPack, SameBytesEveryRunAsTheBuildsGame) {
  TempDir a, b;
  ASSERT_EQ(pack(a / "g").status, 0);
  ASSERT_EQ(pack(b / "g").status, 0);
  auto first = treeContents(a / "g"), second = treeContents(b / "g");
  // Five data files, four records, seventeen pictures of the programs and
  // the four files of the description; the programs themselves are built.
  ASSERT_EQ(first.size(), 30u);
  EXPECT_TRUE(first == second);
  // The build's demo game holds the same data files.
  for (const auto& [name, bytes] : first)
    EXPECT_TRUE(readFile(std::string(RPG_BUILD_DIR) + "/demo-game/" + name) == bytes) << name;
}

TEST(DemoPack, CheckFindsNothingInTheBuildsGame) {
  std::string game = std::string(RPG_BUILD_DIR) + "/demo-game";
  ToolRun r = runTool({toolPath("rpgtool"), "check", game});
  EXPECT_EQ(r.status, 0) << r.output;
  // Data only: each program the game runs is a note that the standard one runs.
  std::string want;
  for (const char* program : {"cinema", "fight", "villages", "stats"})
    want.append(game).append("/").append(program).append(": note: not in the game: the standard program ")
        .append(RPG_BUILD_DIR).append("/programs/").append(program).append(" runs\n");
  EXPECT_EQ(r.output, want + game + ": 0 errors, 0 warnings\n");
}

TEST(DemoPack, ReportsADirectoryItCannotMake) {
  TempDir t;
  // A plain file stands where a parent folder is needed, so making the folder fails whatever
  // rights the user running the test has.
  writeFile(t.path(), "plain", std::string("a file, not a folder"));
  std::string bad = t / "plain/game";
  ToolRun r = pack(bad);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find(bad), std::string::npos) << r.error;
  ToolRun usage = runTool({toolPath("rpgtool"), "pack"});
  // Status 2 is for a command line that cannot be used, 1 for work that failed.
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.error.find("usage"), std::string::npos);
}

}  // namespace
