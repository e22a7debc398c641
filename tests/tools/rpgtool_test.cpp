// rpgtool: game files to sources and back, refused sources, the check of a
// game directory, and the picture of the whole world.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "pc/colour.h"
#include "os/png.h"
#include "rt/state.h"
#include "programs/description.h"
#include "tests/support/world_support.h"
#include "tests/tools/tools_support.h"
#include "tools/rpgtool/forms.h"
#include "tools/rpgtool/pngcodec.h"
#include "tools/rpgtool/tree.h"
#include "world/mapfiles.h"
#include "world/mapview.h"
#include "os/files/gamefiles.h"

namespace fs = std::filesystem;

namespace {

const std::string demoSources = std::string(RPG_SOURCE_DIR) + "/demo/game";

// Writes a whole file at a path.
void overwrite(const std::string& path, const Bytes& b) {
  // writeFile takes a folder and a name, so the path is split at its last part.
  fs::path p(path);
  writeFile(p.parent_path().string(), p.filename().string(), b);
}
void overwrite(const std::string& path, const std::string& text) {
  overwrite(path, Bytes(text.begin(), text.end()));
}

// Builds the 7 bytes before a data part, with each 16-bit field low byte first: a length of 8192
// is 0x2000 and is stored as 0x00, 0x20. The length is not checked against the data that follows,
// so tests can make the two disagree.
Bytes header(uint8_t format, uint16_t segment, uint16_t offset, uint16_t length) {
  return {format, uint8_t(segment), uint8_t(segment >> 8), uint8_t(offset), uint8_t(offset >> 8),
          uint8_t(length), uint8_t(length >> 8)};
}

// ---- round trips

TEST(RpgToolRoundTrip, DemoGameUnpacksToItsSourcesAndPacksBack) {
  TempDir t;
  // The demo carrying the standard fight as a program of its own.
  std::string game = t / "game";
  fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", game, fs::copy_options::recursive);
  fs::copy_file(std::string(RPG_BUILD_DIR) + "/programs/fight", game + "/fight");
  ToolRun un = runRpgtool({"unpack", game, t / "src"});
  ASSERT_EQ(un.status, 0) << un.error;
  // The sources in the repository are what unpack writes, file for file.
  for (const auto& [name, bytes] : treeContents(demoSources))
    EXPECT_TRUE(readFile(t / "src/" + name) == bytes) << name;
  ToolRun pk = runRpgtool({"pack", t / "src", t / "again"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  EXPECT_EQ(pk.error, "") << "no warning: every picture is in the game's palette";
  EXPECT_TRUE(treeContents(t / "again") == treeContents(game));
  struct stat st{};
  ASSERT_EQ(stat((t / "again/fight").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "programs stay executable";
}

// A game file of random bytes: a header with random fields and a data part
// that may be short, long, cut or followed by more bytes.
struct FileShape {
  const char* name;
  int lengthDelta;  // declared length minus the usual data part
  int extra;        // bytes after the declared data part (negative: cut)
};

Bytes randomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

Bytes randomImage(std::mt19937& rng, std::size_t usual, const FileShape& shape, uint8_t format) {
  // The header's length field has 16 bits, so the declared length is held to 0..65535. A palette
  // with a delta of -70000 gets 0, and a title with 700 more gets 64700.
  long n = std::clamp<long>(static_cast<long>(usual) + shape.lengthDelta, 0, 65535);
  Bytes b = header(format, uint16_t(rng()), uint16_t(rng()), uint16_t(n));
  // What is really there may differ from what is declared: a map declaring 8192 with extra = -41
  // has 8151 bytes. The floor of 0 keeps an empty data part from going negative.
  long present = std::max<long>(0, n + shape.extra);
  Bytes data = randomBytes(rng, static_cast<std::size_t>(present));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Builds a game in memory, seeded, so the shape and seed in a failure's trace name the case to run
// again.
rpgtool::Tree randomGame(uint32_t seed, const FileShape& shape) {
  std::mt19937 rng(seed);
  rpgtool::Tree t;
  // extra/empty holds no file, so it comes back only if folders are carried on their own and not
  // worked out from file names.
  t.folders = {"graphics", "map", "palettes", "saves", "extra", "extra/empty"};
  auto add = [&](const std::string& name, Bytes b, bool exec = false) {
    t.files.push_back({name, std::move(b), exec});
  };
  add("palettes/rpg.pal", randomImage(rng, 1024, shape, 0xFD));
  // This format byte is random where rpg.pal has 0xFD, so the round trip has to keep the byte and
  // cannot fill in a fixed one.
  add("palettes/dark.pal", randomImage(rng, 1024, shape, uint8_t(rng())));
  add("graphics/kv.pic", randomImage(rng, 64000, shape, uint8_t(rng())));
  // 777 bytes are no whole number of 320-pixel rows, so this picture tests a size that does not
  // fit the screen's width.
  add("graphics/face.pic", randomImage(rng, 777, shape, 0xFD));
  add("map/rpg.map", randomImage(rng, 8192, shape, uint8_t(rng())));
  add("map/rpg.pmp", randomImage(rng, 16896, shape, 0xFD));
  // The loop below starts behind the 7 header bytes and turns about seven bytes in eight into a
  // blank or a zero, half and half. Both kinds of filler must come back as they were.
  Bytes links = randomImage(rng, 49152, shape, 0xFD);
  // Mostly blank records, some links, some records of any bytes.
  for (std::size_t at = 7; at < links.size(); ++at)
    if (rng() % 8) links[at] = rng() % 2 ? ' ' : 0;
  add("map/rpg.lnk", links);
  for (const char* s : {"saves/1.sav", "saves/2.sav", "saves/start.nfo"})
    add(s, randomBytes(rng, rng() % 400));
  add("saves/3.sav", Bytes{});
  // This file and the next three have endings that source files use too. Their random bytes must
  // come back as plain files and not be read as a grid, a picture or header notes.
  add("extra/notes.txt", randomBytes(rng, 50));
  add("extra/shot.png", randomBytes(rng, 50));
  add("extra/old.raw", randomBytes(rng, 5));
  add("extra/x.info", randomBytes(rng, 9));
  // Shorter than a 7-byte header, so it cannot be split into header and data.
  add("extra/tiny.pic", Bytes{0xFD, 1, 2});
  // This name and the next differ only in case, and the pictures in size, so mixing them up would
  // show.
  add("extra/Same.pic", randomImage(rng, 320, shape, 0xFD));
  add("extra/same.pic", randomImage(rng, 640, shape, 0xFD));
  add("fight", randomBytes(rng, 30), true);
  // The test compares the files one by one by position, so they have to stand in name order here.
  std::sort(t.files.begin(), t.files.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return t;
}

// Each shape is used for all image files of a game. "odd lengths" declares one byte less and adds
// one after the data, so a map declares 8191 bytes while the file keeps its usual size.
const FileShape shapes[] = {
    {"usual sizes", 0, 0},
    {"short data parts", -100, 0},
    {"long data parts", 700, 0},
    {"bytes after the data", 0, 33},
    {"cut short", 0, -41},
    {"odd lengths", -1, 1},
    {"empty data parts", -70000, 0},
};

TEST(RpgToolRoundTrip, RandomGamesComeBackByteForByte) {
  for (const FileShape& shape : shapes)
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed));
      rpgtool::Tree game = randomGame(seed, shape);
      rpgtool::Tree back;
      try {
        // Works on trees in memory, without the program or the disk. A refusal is caught to print
        // its message, since a random game must never be refused.
        back = rpgtool::packTree(rpgtool::unpackTree(game), "src");
      } catch (const rpgtool::Failure& f) {
        FAIL() << f.message;
      }
      // The loop indexes both lists up to the game's count, so unequal sizes must stop the test
      // here.
      ASSERT_EQ(back.files.size(), game.files.size());
      for (std::size_t i = 0; i < game.files.size(); ++i) {
        EXPECT_EQ(back.files[i].name, game.files[i].name);
        EXPECT_TRUE(back.files[i].bytes == game.files[i].bytes) << game.files[i].name;
        EXPECT_EQ(back.files[i].executable, game.files[i].executable) << game.files[i].name;
      }
      EXPECT_EQ(back.folders, game.folders);
    }
}

TEST(RpgToolRoundTrip, EveryCellValueAndRecordByteSurvivesOnDisk) {
  TempDir t;
  // Cells over the whole signed range, and records of every byte value.
  Bytes cells;
  for (int i = 0; i < 4096; ++i) {
    int v = i == 0 ? -32768 : i == 1 ? 32767 : (i * 16411) % 65536 - 32768;
    cells.push_back(uint8_t(v & 0xFF));
    cells.push_back(uint8_t((v >> 8) & 0xFF));
  }
  Bytes map = header(0xFD, 0x1234, 0x10, 8192);
  // Resized and copied: gcc 12 warns falsely (array-bounds) on an insert at -O3.
  map.resize(7 + cells.size());
  std::copy(cells.begin(), cells.end(), map.begin() + 7);
  writeFile(t.path(), "game/map/rpg.map", map);
  Bytes links = header(0xFD, 0xA000, 0, 49152);
  links.resize(7 + 49152, ' ');
  for (int b = 0; b < 256; ++b) links[7 + 12 * (b * 13) + b % 12] = uint8_t(b);
  writeFile(t.path(), "game/map/rpg.lnk", links);
  ASSERT_EQ(runRpgtool({"unpack", t / "game", t / "src"}).status, 0);
  EXPECT_TRUE(fileExists(t / "src/map/rpg.map.info")) << "the segment and offset";
  ToolRun pk = runRpgtool({"pack", t / "src", t / "back"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  EXPECT_TRUE(readFile(t / "back/map/rpg.map") == map);
  EXPECT_TRUE(readFile(t / "back/map/rpg.lnk") == links);
  // The grid is 64 rows of 64 aligned numbers.
  std::string grid = readText(t / "src/map/rpg.map.txt");
  EXPECT_EQ(std::count(grid.begin(), grid.end(), '\n'), 64);
  EXPECT_EQ(grid.find('\n'), std::size_t(64 * 7 - 1)) << "6 characters and a blank a cell";
}

// ---- refused sources

struct Edit {
  const char* name;
  std::function<void(const std::string& src)> apply;
  // Joined to the source folder's path and looked for in the error, as in "map/rpg.map.txt:5".
  const char* where;  // the file (and line or pixel) named
  const char* why;
};

// Lines count from 1 and the line end stays, so the lines after it keep their numbers. The text
// must have that many lines, because a failed find plus one starts again at position 0. A last
// line without a line end is replaced up to the end of the text.
void replaceLine(const std::string& path, int line, const std::string& with) {
  std::string text = readText(path);
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
  std::size_t end = text.find('\n', at);
  text.replace(at, end == std::string::npos ? std::string::npos : end - at, with);
  overwrite(path, text);
}

// An edit that puts text in place of one line of a source.
std::function<void(const std::string&)> lineEdit(const std::string& file, int line, std::string with) {
  // Captures copies, so the edit can run long after the arguments are gone.
  return [=](const std::string& src) { replaceLine(src + "/" + file, line, with); };
}

// The picture is black except for the red of its first pixel. r = 0 leaves a picture whose size
// alone can be wrong, and r = 1 makes pixel (0, 0) the colour #010000.
void pngOf(const std::string& path, int w, int h, uint8_t r) {
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3, 0);
  rgb[0] = r;
  ASSERT_TRUE(writeRgbPng(path, w, h, rgb.data()));
}

TEST(RpgToolPack, RefusesHandEditsThatDoNotParseAndWritesNothing) {
  const Edit edits[] = {
      {"title of the wrong size", [](const std::string& s) { pngOf(s + "/graphics/kv.pic.png", 32, 20, 0); },
       "graphics/kv.pic.png", "not 320 x 200"},
      {"colour not in the palette", [](const std::string& s) { pngOf(s + "/graphics/kv.pic.png", 320, 200, 1); },
       "graphics/kv.pic.png", "pixel (0, 0) is #010000, a colour not in the palette"},
      {"picture not a PNG", [](const std::string& s) { writeFile(s, "graphics/kv.pic.png", std::string("GIF89a")); },
       "graphics/kv.pic.png", "not a PNG file"},
      {"tile sheet of the wrong size", [](const std::string& s) { pngOf(s + "/map/rpg.pmp.png", 128, 112, 0); },
       "map/rpg.pmp.png", "not 128 x 128"},
      {"cell out of range", lineEdit("map/rpg.map.txt", 5, std::string(63 * 2, ' ') + "40000"),
       "map/rpg.map.txt:5", "40000 is not a number from -32768 to 32767"},
      {"cell not a number", lineEdit("map/rpg.map.txt", 9, "0 0 x1"),
       "map/rpg.map.txt:9", "\"x1\" is not a number"},
      {"grid row missing", lineEdit("map/rpg.map.txt", 64, ""),
       "map/rpg.map.txt", "holds 4032 cells, not 4096"},
      {"short grid row inside", lineEdit("map/rpg.map.txt", 3, "1 2 3"),
       "map/rpg.map.txt:3", "can only be the last"},
      {"link column out of range", lineEdit("map/rpg.lnk.txt", 4, "64 19 \"village1\""),
       "map/rpg.lnk.txt:4", "from 0 to 63"},
      {"link record too long", lineEdit("map/rpg.lnk.txt", 4, "40 19 \"village1 and more\""),
       "map/rpg.lnk.txt:4", "more than 12"},
      {"link record unquoted", lineEdit("map/rpg.lnk.txt", 4, "40 19 village1"),
       "map/rpg.lnk.txt:4", "double quotes"},
      {"link cell twice", lineEdit("map/rpg.lnk.txt", 5, "40 19 \"again\""),
       "map/rpg.lnk.txt:5", "already given on line 4"},
      {"palette component too big", lineEdit("palettes/rpg.pal.gpl", 7, "300 0 0"),
       "palettes/rpg.pal.gpl:7", "three numbers from 0 to 255"},
      {"palette header lost", lineEdit("palettes/rpg.pal.gpl", 1, "Palette"),
       "palettes/rpg.pal.gpl:1", "GIMP Palette"},
      {"unknown info line", [](const std::string& s) { writeFile(s, "map/rpg.map.info", std::string("# x\nsegmnet 0x10\n")); },
       "map/rpg.map.info:2", "unknown line \"segmnet\""},
      {"info number out of range", [](const std::string& s) { writeFile(s, "map/rpg.map.info", std::string("segment 0x10000\n")); },
       "map/rpg.map.info:1", "not a number from 0 to 65535"},
      {"info without a source", [](const std::string& s) { writeFile(s, "saves/9.sav.info", std::string("x 1\n")); },
       "saves/9.sav.info", "belongs to no source"},
      {"text that is no form", [](const std::string& s) { writeFile(s, "notes.txt", std::string("hello\n")); },
       "notes.txt", "add \".raw\""},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    TempDir t;
    fs::copy(demoSources, t / "src", fs::copy_options::recursive);
    e.apply(t / "src");
    ToolRun r = runRpgtool({"pack", t / "src", t / "game"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.error.find(t / "src/" + e.where), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(e.why), std::string::npos) << r.error;
    EXPECT_FALSE(fileExists(t / "game")) << "nothing written";
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1)
        << "no temporary folder left";
  }
}

// A chunk that declares 2 GiB in a PNG of a few dozen bytes: refused for
// what the file holds, with nothing allocated for what it declares.
TEST(RpgToolPack, AChunkIsBoundedBeforeItIsRead) {
  TempDir t;
  Bytes png = rpgtool::encodeIndexedPng(320, 200, Bytes(64000, 0), rpgtool::Colours{});
  // The signature has 8 bytes, and the header chunk 25: a length and a type of 4 bytes each, 13 of
  // data and a checksum of 4. What stays is a valid beginning with no pixels.
  png.resize(8 + 25);  // the signature and the header chunk
  png.insert(png.end(), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'});
  // The length 12 is given because the text holds a zero byte, where a plain conversion would
  // stop: 7 letters, the zero and 4 more.
  for (char c : std::string("Comment\0huge", 12)) png.push_back(uint8_t(c));
  writeFile(t.path(), "src/graphics/kv.pic.png", png);
  ToolRun r = runTool({toolPath("rpgtool"), "pack", t / "src", t / "game"}, "", std::size_t{256} << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find(t / "src/graphics/kv.pic.png: not a readable PNG: the file ends inside the picture"),
            std::string::npos)
      << r.error;
  EXPECT_FALSE(fileExists(t / "game"));
}

// A paletted picture drawn in other colours is packed with its indices,
// and the first index where its palette differs is said.
TEST(RpgToolPack, WarnsOfAPictureWhosePaletteIsNotTheGames) {
  TempDir t;
  fs::copy(demoSources, t / "src", fs::copy_options::recursive);
  std::string title = t / "src/graphics/kv.pic.png";
  rpgtool::PngImage png = rpgtool::decodePng(title, readFile(title));
  ASSERT_EQ(png.palette.size(), 256u);
  rpgtool::Colours other{};
  std::copy(png.palette.begin(), png.palette.end(), other.begin());
  other[5][1] ^= 0x40;
  other[9][0] ^= 0x40;
  overwrite(title, rpgtool::encodeIndexedPng(png.width, png.height, png.pixels, other));
  ToolRun r = runRpgtool({"pack", t / "src", t / "game"});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_NE(r.error.find("rpgtool: " + title + ": warning: its palette differs from the game's from index 5 ("),
            std::string::npos)
      << r.error;
  EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1) << r.error;
  EXPECT_TRUE(readFile(t / "game/graphics/kv.pic") == readFile(std::string(RPG_BUILD_DIR) + "/demo-game/graphics/kv.pic"))
      << "the indices as they are";
}

TEST(RpgToolPack, IntoAnExistingGameReplacesOnlyItsOwnFiles) {
  TempDir t;
  ASSERT_EQ(runRpgtool({"pack", demoSources, t / "game"}).status, 0);
  writeFile(t.path(), "game/saves/p1.nfo", std::string("kept\r\n"));
  writeFile(t.path(), "game/map/rpg.map", std::string("spoilt"));
  ASSERT_EQ(runRpgtool({"pack", demoSources, t / "game"}).status, 0);
  EXPECT_EQ(readText(t / "game/saves/p1.nfo"), "kept\r\n");
  EXPECT_EQ(readFile(t / "game/map/rpg.map").size(), 7u + 8192u);
  // A refused source leaves the existing game as it was.
  TempDir s;
  fs::copy(demoSources, s / "src", fs::copy_options::recursive);
  replaceLine(s / "src/map/rpg.lnk.txt", 4, "nonsense");
  auto before = treeContents(t / "game");
  EXPECT_EQ(runRpgtool({"pack", s / "src", t / "game"}).status, 1);
  EXPECT_TRUE(treeContents(t / "game") == before);
}

// ---- symbolic links

// Every name below dir (folders too, and links as links) with what it holds.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    // Asked first, because is_directory follows a link and would list a linked folder as a real
    // one. The walk itself does not enter linked folders, so nothing behind a link is listed as
    // part of dir.
    if (e.is_symlink()) out.push_back(name + " -> " + fs::read_symlink(e.path()).string());
    else if (e.is_directory()) out.push_back(name + "/");
    else out.push_back(name + ": " + readText(e.path().string()));
  }
  // A directory walk has no fixed order, and the lists are compared before and after.
  std::sort(out.begin(), out.end());
  return out;
}

// A link in the sources or in the game written into is refused by name,
// and nothing outside the folder written is made, written or replaced.
TEST(RpgToolLinks, AreRefusedByNameAndNothingOutsideIsTouched) {
  const struct {
    const char* name;
    const char* command;  // pack or unpack
    // Makes the case in t (src, game) with outside holding what must stay.
    std::function<void(const TempDir& t, const std::string& outside)> make;
    const char* refused;  // the name below t in the message
  } cases[] = {
      {"a linked file in the sources", "pack",
       [](const TempDir& t, const std::string& outside) {
         fs::copy(demoSources, t / "src", fs::copy_options::recursive);
         fs::create_symlink(outside + "/x.sav", t / "src/saves/leak.sav");
       },
       "src/saves/leak.sav"},
      {"a linked folder in the sources", "pack",
       [](const TempDir& t, const std::string& outside) {
         fs::copy(demoSources, t / "src", fs::copy_options::recursive);
         fs::create_symlink(outside, t / "src/extra");
       },
       "src/extra"},
      {"a linked file in an existing game", "pack",
       [](const TempDir& t, const std::string& outside) {
         fs::copy(demoSources, t / "src", fs::copy_options::recursive);
         writeFile(t / "src", "saves/1.sav", std::string("mine\r\n"));
         fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", t / "game", fs::copy_options::recursive);
         fs::remove(t / "game/saves/1.sav");
         fs::create_symlink(outside + "/x.sav", t / "game/saves/1.sav");
       },
       "game/saves/1.sav"},
      {"a linked subfolder of an existing game", "pack",
       [](const TempDir& t, const std::string& outside) {
         fs::copy(demoSources, t / "src", fs::copy_options::recursive);
         fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", t / "game", fs::copy_options::recursive);
         fs::remove_all(t / "game/saves");
         fs::create_symlink(outside, t / "game/saves");
       },
       "game/saves"},
      {"a linked file in the game unpacked", "unpack",
       [](const TempDir& t, const std::string& outside) {
         fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", t / "game", fs::copy_options::recursive);
         fs::remove(t / "game/graphics/kv.pic");
         fs::create_symlink(outside + "/x.sav", t / "game/graphics/kv.pic");
       },
       "game/graphics/kv.pic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t, out;
    writeFile(out.path(), "x.sav", std::string("outside\r\n"));
    writeFile(out.path(), "saves/p1.nfo", std::string("kept\r\n"));
    c.make(t, out.path());
    auto outsideBefore = listing(out.path());
    bool intoGame = fileExists(t / "game");
    auto gameBefore = intoGame ? listing(t / "game") : std::vector<std::string>{};
    ToolRun r = std::string(c.command) == "pack" ? runRpgtool({"pack", t / "src", t / "game"})
                                                 : runRpgtool({"unpack", t / "game", t / "src"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.error.find(t / c.refused + ": a symbolic link"), std::string::npos) << r.error;
    EXPECT_EQ(listing(out.path()), outsideBefore);
    if (intoGame) EXPECT_EQ(listing(t / "game"), gameBefore) << "nothing written into the game";
    else if (std::string(c.command) == "pack") EXPECT_FALSE(fileExists(t / "game"));
    else EXPECT_FALSE(fileExists(t / "src"));
  }
}

TEST(RpgToolUnpack, RefusesAFolderInUseAndNamesAMissingGame) {
  TempDir t;
  writeFile(t.path(), "src/mine.txt", std::string("mine"));
  ToolRun busy = runRpgtool({"unpack", std::string(RPG_BUILD_DIR) + "/demo-game", t / "src"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.error.find(t / "src"), std::string::npos) << busy.error;
  EXPECT_EQ(readText(t / "src/mine.txt"), "mine");
  ToolRun missing = runRpgtool({"unpack", t / "nothing", t / "out"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.error.find(t / "nothing"), std::string::npos) << missing.error;
  EXPECT_FALSE(fileExists(t / "out"));
}

TEST(RpgToolHelp, ListsEverySubcommandWithAnExample) {
  ToolRun r = runRpgtool({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* c : {"rpgtool unpack ", "rpgtool pack ", "rpgtool world ", "rpgtool check "})
    EXPECT_NE(r.output.find(std::string("      ") + c), std::string::npos) << c;
  ToolRun v = runRpgtool({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output, std::string("rpgtool ") + RPG_VERSION + "\n");
}

// ---- the check

struct Damage {
  const char* name;
  std::function<void(const std::string& game)> apply;
  const char* file;  // named in the finding
  // Also decides the exit status expected: 1 for an error, 0 for a warning.
  const char* kind;  // "error" or "warning"
  const char* text;
};

// size should be at most the file's length; a larger one would add zero bytes instead of cutting.
void cutFile(const std::string& path, std::size_t size) {
  Bytes b = readFile(path);
  b.resize(size);
  overwrite(path, b);
}

// Like replaceLine, but for records whose lines end in CR LF, hence the step of 2. Lines count
// from 1, so 19 and 20 are the start's x and y. The line must exist and have its line end.
void setRecordLine(const std::string& path, int line, const std::string& text) {
  std::string t = readText(path);
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = t.find("\r\n", at) + 2;
  t.replace(at, t.find("\r\n", at) - at, text);
  overwrite(path, t);
}

void setCell(const std::string& game, int x, int y, int16_t v) {
  Bytes b = readFile(game + "/map/rpg.map");
  // Cells are 2 bytes, low byte first, behind the 7-byte header. Cell (5, 6) is number 389, so its
  // bytes are 785 and 786; -1 is stored as 0xFF, 0xFF.
  b[7 + 2 * (64 * y + x)] = uint8_t(v & 0xFF);
  b[8 + 2 * (64 * y + x)] = uint8_t((v >> 8) & 0xFF);
  overwrite(game + "/map/rpg.map", b);
}

TEST(RpgToolCheck, NamesTheFileOfEachFault) {
  const Damage damages[] = {
      {"missing file", [](const std::string& g) { fs::remove(g + "/graphics/kv.pic"); },
       "graphics/kv.pic", "error", "missing"},
      {"missing folder", [](const std::string& g) { fs::remove_all(g + "/saves"); },
       "saves", "error", "missing folder"},
      {"image shorter than its header", [](const std::string& g) { cutFile(g + "/map/rpg.map", 5000); },
       "map/rpg.map", "error", "shorter than its header says"},
      {"image header cut", [](const std::string& g) { cutFile(g + "/map/rpg.pmp", 4); },
       "map/rpg.pmp", "error", "shorter than the 7-byte header"},
      {"data part longer than its block",
       [](const std::string& g) { writeFile(g, "palettes/rpg.pal", imageFile(Bytes(2048, 1))); },
       "palettes/rpg.pal", "error", "longer than the 1024-byte block"},
      {"palette of fewer than 256 entries",
       [](const std::string& g) { writeFile(g, "palettes/rpg.pal", imageFile(Bytes(400, 1))); },
       "palettes/rpg.pal", "warning", "100 entries, fewer than 256"},
      {"cell above 63", [](const std::string& g) { setCell(g, 5, 6, 64); },
       "map/rpg.map", "warning", "cell (5, 6) holds 64, outside 0..63"},
      {"negative cell", [](const std::string& g) { setCell(g, 0, 0, -1); },
       "map/rpg.map", "warning", "cell (0, 0) holds -1"},
      {"used slot cut short", [](const std::string& g) { cutFile(g + "/saves/1.sav", 100); },
       "saves/1.sav", "error", "the slot screen reads 17"},
      {"new-game record cut short", [](const std::string& g) { cutFile(g + "/saves/start.nfo", 200); },
       "saves/start.nfo", "error", "the game start reads 20"},
      {"start outside the map", [](const std::string& g) { setRecordLine(g + "/saves/start.nfo", 19, "  mapx = 70"); },
       "saves/start.nfo", "warning", "(70, 30) lies outside 0..63"},
      {"start on a blocked cell", [](const std::string& g) { setRecordLine(g + "/saves/1.sav", 20, "  mapy = 1"); },
       "saves/1.sav", "warning", "(33, 1) is on a cell the player may not enter"},
      {"link out of reach",
       [](const std::string& g) {
         for (auto [x, y] : {std::pair{40, 18}, {39, 19}, {41, 19}, {40, 20}}) setCell(g, x, y, 12);
         // Without its description, whose village exit lies there too.
         for (const char* f : descriptionFiles) fs::remove(g + "/" + f);
       },
       "map/rpg.lnk", "warning", "\"village1\" at (40, 19) is on a cell the player cannot reach"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    TempDir t;
    // The build's demo game: its data packed from the sources, its programs built.
    fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", t / "game", fs::copy_options::recursive);
    d.apply(t / "game");
    ToolRun r = runRpgtool({"check", t / "game"});
    std::string line = t / "game/" + d.file + ": " + d.kind + ": ";
    std::size_t at = r.output.find(line);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_NE(r.output.substr(at, r.output.find('\n', at) - at).find(d.text), std::string::npos) << r.output;
    EXPECT_EQ(r.status, std::string(d.kind) == "error" ? 1 : 0) << r.output;
    EXPECT_EQ(r.error, "") << "the program's own reports stay quiet";
  }
  ToolRun none = runRpgtool({"check", "/nonexistent/game"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.output.find("/nonexistent/game: error"), std::string::npos) << none.output;
}

// A game without its own programs: where rpgtool finds the standard ones,
// as rpg does (beside it in a build folder, in libexec of its install),
// what is missing or cannot run is a note that the standard program runs;
// without them it is an error (a warning for the intro's).
TEST(RpgToolCheck, AProgramTheGameLacksIsANoteWhereAStandardOneRuns) {
  TempDir t;
  const std::string game = t / "game";
  fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", game, fs::copy_options::recursive);
  // Of the programs the game runs it carries villages only, and a stats
  // that is none.
  fs::copy_file(std::string(RPG_BUILD_DIR) + "/programs/villages", game + "/villages");
  writeFile(game, "stats", "not a program");
  const std::string installed = std::string("usr/") + RPG_INSTALL_LIBEXECDIR + "/rpg/programs";
  const struct {
    const char* name;
    std::string rpgtool, programs;  // below t; programs empty: none
  } layouts[] = {
      {"alone", "alone/rpgtool", ""},
      {"build folder", "build/rpgtool", "build/programs"},
      {"install", std::string("usr/") + RPG_INSTALL_BINDIR + "/rpgtool", installed},
      // An install's folder is not looked in beside a program elsewhere.
      {"beside an install", "usr/rpgtool", installed},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    fs::create_directories(fs::path(t / l.rpgtool).parent_path());
    fs::copy_file(toolPath("rpgtool"), t / l.rpgtool, fs::copy_options::overwrite_existing);
    if (!l.programs.empty())
      for (const char* name : {"fight", "stats"}) writeProgram(t / l.programs, name, "exit 0");
    const bool standard = !l.programs.empty() && std::string(l.name) != "beside an install";
    ToolRun r = runTool({t / l.rpgtool, "check", game});
    const struct {
      const char* file;
      std::string said;
    } expected[] = {
        {"fight", standard ? "note: not in the game: the standard program " + t / l.programs +
                                 "/fight runs"
                           : "error: the sibling program is missing"},
        {"stats", standard ? "note: not an executable file: the standard program " +
                                 t / l.programs + "/stats runs"
                           : "error: the sibling program is not an executable file"},
        {"cinema", "warning: the sibling program is missing"},
    };
    for (const auto& e : expected) {
      std::string line = game + "/" + e.file + ": " + e.said;
      EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
    EXPECT_EQ(r.status, standard ? 0 : 1) << r.output;
    fs::remove_all(t / l.rpgtool);
    if (!l.programs.empty()) fs::remove_all(t / l.programs);
  }
}

// An installed game's programs lie apart from its data, in
// libexec/rpg/games/NAME beside the share of share/rpg/games/NAME: rpg
// joins them when it plays, and check counts them the game's own.
TEST(RpgToolCheck, AnInstalledGamesProgramsApartFromItsDataAreItsOwn) {
  TempDir t;
  const std::string game = t / "usr/share/rpg/games/isle";
  fs::create_directories(fs::path(game).parent_path());
  fs::copy(std::string(RPG_BUILD_DIR) + "/demo-game", game, fs::copy_options::recursive);
  writeProgram(t / "usr/libexec/rpg/games/isle", "fight", "exit 0");
  // Another game's programs are not this one's.
  writeProgram(t / "usr/libexec/rpg/games/other", "villages", "exit 0");
  fs::create_directories(t / "alone");
  fs::copy_file(toolPath("rpgtool"), t / "alone/rpgtool");
  ToolRun r = runTool({t / "alone/rpgtool", "check", game + "/"});
  EXPECT_EQ(r.output.find("/fight:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(game + "/villages: error: the sibling program is missing"), std::string::npos)
      << r.output;
}

// ---- the world picture

class RpgToolWorld : public WorldTest {};

TEST_F(RpgToolWorld, CellsAreDrawnAsTheMapViewDrawsThem) {
  TempDir t;
  std::string game = std::string(RPG_BUILD_DIR) + "/demo-game";
  ToolRun r = runRpgtool({"world", game, t / "world.png"});
  ASSERT_EQ(r.status, 0) << r.error;
  int w = 0, h = 0;
  std::vector<uint8_t> world;
  ASSERT_TRUE(readRgbPng(t / "world.png", w, h, world));
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 1024);

  setGameDirectory(game);
  loadMapFiles();
  Bytes pal = readFile(game + "/palettes/rpg.pal");
  auto colour = [&](uint8_t index, int k) { return eightBitComponent(pal[7 + 4 * index + k]); };
  std::vector<uint8_t> page(64000);
  // Around a player in the middle and one at the corner, where the view wraps.
  for (auto [px, py] : {std::pair{24, 30}, std::pair{2, 61}}) {
    state.playerX = int16_t(px), state.playerY = int16_t(py);
    state.facing = 1, state.scrollX = state.scrollY = 0, state.animFrame = 0;
    std::fill(page.begin(), page.end(), 0);
    composeMapView(page.data());
    // Whole tiles on the screen, away from the player figure and the minimap.
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 12; ++j) {
        if ((i == 9 || i == 10) && (j == 6 || j == 7)) continue;
        if (i >= 15 && j <= 4) continue;
        int cx = (px - 9 + i + 64) % 64, cy = (py - 7 + j + 64) % 64;
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            uint8_t index = page[(16 * j + y) * 320 + 16 * i + x];
            std::size_t at = 3 * ((std::size_t(16 * cy + y) * 1024) + 16 * cx + x);
            for (int k = 0; k < 3; ++k)
              ASSERT_EQ(world[at + k], colour(index, k))
                  << "cell (" << cx << ", " << cy << ") pixel (" << x << ", " << y << ")";
          }
      }
  }
}

TEST(RpgToolWorldFile, ReportsAGameItCannotDraw) {
  TempDir t;
  ASSERT_EQ(runRpgtool({"pack", demoSources, t / "game"}).status, 0);
  cutFile(t / "game/map/rpg.pmp", 100);
  ToolRun r = runRpgtool({"world", t / "game", t / "w.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find("map/rpg.pmp"), std::string::npos) << r.error;
  EXPECT_FALSE(fileExists(t / "w.png"));
}

}  // namespace
