// The map as a Tiled map: unpacked beside the text grid, read back in every
// layer encoding Tiled saves, refused naming the object or the cell, and,
// where Debian's tiled is installed, drawn and saved by Tiled itself.
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/tools/tools_support.h"
#include "tools/rpgtool/pngcodec.h"

namespace fs = std::filesystem;
using rpgtool::Bytes;

namespace {

// The demo game unpacked into t/src, with its text map and link list
// removed so that the .tmx alone gives them.
void unpackTiledOnly(const TempDir& t) {
  // Each ASSERT ends only this helper, so a failure here is recorded while the calling test runs
  // on.
  ToolRun un = runRpgtool({"unpack", demoGame, t / "src"});
  ASSERT_EQ(un.status, 0) << un.error;
  ASSERT_TRUE(fileExists(t / "src/map/rpg.map.tmx"));
  ASSERT_TRUE(fileExists(t / "src/map/rpg.pmp.tsx"));
  ASSERT_TRUE(fileExists(t / "src/map/rpg.pmp.tsx.png"));
  fs::remove(t / "src/map/rpg.map.txt");
  fs::remove(t / "src/map/rpg.lnk.txt");
}

// Replaces the first occurrence of from. A text that is not there fails the test, as otherwise the
// edit would do nothing and the test would go on with an unchanged map.
void replaceOnce(std::string& s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

// The cells layer's <data> element, whole.
std::pair<std::size_t, std::size_t> cellsData(const std::string& tmx) {
  // The search starts at the layer's name, so a <data> element of a layer before it is passed
  // over. The 7 is the length of "</data>", which puts the second offset just past the closing
  // tag; to - from then covers the element with both its tags.
  std::size_t layer = tmx.find("name=\"cells\"");
  std::size_t from = tmx.find("<data", layer), to = tmx.find("</data>", from) + 7;
  return {from, to};
}

// Cells lie row by row after a 7-byte header, each a signed 16-bit number with its low byte first.
// Cell (22, 29) is number 64 * 29 + 22 = 1878, so its bytes are at 7 + 2 * 1878 = 3763 and 3764.
int16_t cell(const Bytes& mapFile, int x, int y) {
  std::size_t at = 7 + 2 * (64 * y + x);
  return static_cast<int16_t>(mapFile[at] | (mapFile[at + 1] << 8));
}

// The demo's cells as Tiled numbers them, row by row. Tiled keeps 0 for "no tile", so each cell
// value goes up by one: value 13 becomes 14.
std::vector<uint32_t> demoGids() {
  Bytes map = readFile(demoGame + "/map/rpg.map");
  std::vector<uint32_t> g;
  for (int i = 0; i < 64 * 64; ++i) g.push_back(static_cast<uint32_t>(cell(map, i % 64, i / 64) + 1));
  return g;
}

// Three bytes become four digits. At the end of the input missing bytes count as 0 and their
// digits become '=': the single byte 1 gives v = 65536, digits 0 and 16, and so "AQ==".
std::string base64(const Bytes& b) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    uint32_t v = b[i] << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
    s += digits[v >> 18 & 63];
    s += digits[v >> 12 & 63];
    s += i + 1 < b.size() ? digits[v >> 6 & 63] : '=';
    s += i + 2 < b.size() ? digits[v & 63] : '=';
  }
  return s;
}

// Packs raw in one go as a zlib stream, or as a gzip one: adding 16 to the window bits is how zlib
// is asked for the gzip wrapper.
Bytes compressed(const Bytes& raw, bool gzip) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, gzip ? 16 + MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound depends on the settings made by deflateInit2, so it comes after it. With that
  // much room a single Z_FINISH call reaches Z_STREAM_END and no loop is needed.
  Bytes out(deflateBound(&z, raw.size()) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // avail_out now counts the bytes left unused at the end of the buffer; they are cut off so that
  // only the stream remains.
  out.erase(out.end() - static_cast<std::ptrdiff_t>(z.avail_out), out.end());
  deflateEnd(&z);
  return out;
}

// Gives a whole <data> element, ready to replace the range that cellsData finds. An encoding other
// than "csv" and "xml" is written as base64, and compression matters only there. The number of
// gids is not checked, which lets the refusal cases write layers that are too short or too long.
std::string encodedData(const std::vector<uint32_t>& gids, const std::string& encoding,
                        const std::string& compression) {
  if (encoding == "csv") {
    std::string s = "<data encoding=\"csv\">\n";
    for (std::size_t i = 0; i < gids.size(); ++i) s += std::to_string(gids[i]) + (i + 1 < gids.size() ? "," : "\n");
    return s + "</data>";
  }
  if (encoding == "xml") {
    std::string s = "<data>";
    // In the XML form an empty cell is a tile element without a gid.
    for (uint32_t g : gids) s += g ? "<tile gid=\"" + std::to_string(g) + "\"/>" : "<tile/>";
    return s + "</data>";
  }
  Bytes raw;
  // Each gid takes four bytes, lowest first, whatever the machine's own byte order: 14 becomes 14,
  // 0, 0, 0.
  for (uint32_t g : gids)
    for (int k = 0; k < 4; ++k) raw.push_back(static_cast<uint8_t>(g >> (8 * k)));
  if (!compression.empty()) raw = compressed(raw, compression == "gzip");
  // The text stands between line breaks and spaces, so the reader has to skip white space around
  // the base64 digits.
  return "<data encoding=\"base64\"" + (compression.empty() ? "" : " compression=\"" + compression + "\"") +
         ">\n   " + base64(raw) + "\n  </data>";
}

// With the text map and link list gone, the map and its links can only come from the .tmx, so
// equal trees show that it lost nothing.
TEST(RpgToolTiled, DemoMapUnpackedToTiledPacksToTheSameBytes) {
  TempDir t;
  unpackTiledOnly(t);
  ToolRun pk = runRpgtool({"pack", t / "src", t / "again"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both trees.
  EXPECT_TRUE(treeContents(t / "again") == treeContents(demoGame));
}

// Writes the same two changed cells in each encoding, packs, and checks first those cells and then
// the rest of the map file. Each round unpacks into a fresh directory, so no encoding sees the
// files of the one before.
TEST(RpgToolTiled, EveryLayerEncodingTiledSavesIsRead) {
  std::vector<uint32_t> gids = demoGids();
  gids[64 * 29 + 22] = 13 + 1;  // a rock at column 22, row 29
  gids[64 * 2 + 5] = 0;         // an erased cell: the base tile alone, as 0
  for (auto [encoding, compression] : std::vector<std::pair<std::string, std::string>>{
           {"csv", ""}, {"base64", ""}, {"base64", "zlib"}, {"base64", "gzip"}, {"xml", ""}}) {
    SCOPED_TRACE(encoding + " " + compression);
    TempDir t;
    unpackTiledOnly(t);
    std::string tmx = readText(t / "src/map/rpg.map.tmx");
    auto [from, to] = cellsData(tmx);
    tmx.replace(from, to - from, encodedData(gids, encoding, compression));
    writeFile(t / "src/map", "rpg.map.tmx", tmx);
    ToolRun pk = runRpgtool({"pack", t / "src", t / "game"});
    ASSERT_EQ(pk.status, 0) << pk.error;
    Bytes map = readFile(t / "game/map/rpg.map"), demo = readFile(demoGame + "/map/rpg.map");
    EXPECT_EQ(cell(map, 22, 29), 13);
    // Taking one off gid 0 would give -1; an empty cell has to come out as 0 instead.
    EXPECT_EQ(cell(map, 5, 2), 0);
    // Puts the demo's values back so that the whole file can be compared. Only the low bytes are
    // restored: 13 and 0 have a high byte of 0, so this needs the demo's values in these two cells
    // to be from 0 to 255.
    map[7 + 2 * (64 * 29 + 22)] = demo[7 + 2 * (64 * 29 + 22)];
    map[7 + 2 * (64 * 2 + 5)] = demo[7 + 2 * (64 * 2 + 5)];
    EXPECT_TRUE(map == demo) << "no other cell changed";
  }
}

TEST(RpgToolTiled, ObjectsInAnyOrderWithUnknownPropertiesGiveTheirChanges) {
  TempDir t;
  unpackTiledOnly(t);
  std::string tmx = readText(t / "src/map/rpg.map.tmx");
  // The start layer before the links, the links in another order, one
  // moved, properties and attributes rpgtool does not know everywhere.
  std::size_t links = tmx.find(" <objectgroup id=\"3\""), start = tmx.find(" <objectgroup id=\"4\"");
  // The start group is cut up to "</map>", so it carries its own closing tag but not the map's,
  // which is added again when the pieces are joined.
  std::size_t end = tmx.find("</map>");
  std::string linkGroup = tmx.substr(links, start - links), startGroup = tmx.substr(start, end - start);
  std::size_t second = linkGroup.find("  <object id=\"2\""), third = linkGroup.find("  <object id=\"3\"");
  std::size_t close = linkGroup.find(" </objectgroup>");
  // The group's opening part together with object 1; the next statement splits the two, so that
  // the opening stays in front while the objects come out in the order 3, 2, 1.
  std::string first = linkGroup.substr(0, second);
  std::string reordered = first.substr(0, first.find("  <object id=\"1\"")) +
                          linkGroup.substr(third, close - third) + linkGroup.substr(second, third - second) +
                          first.substr(first.find("  <object id=\"1\"")) + linkGroup.substr(close);
  // Cells are 16 pixels wide and high, and the point need not be on a corner: 99 / 16 = 6.19 and
  // 195 / 16 = 12.19 give (6, 12). The old point, 640 and 304, was cell (40, 19).
  replaceOnce(reordered, "x=\"640\" y=\"304\"", "x=\"99\" y=\"195\" type=\"door\"");  // village1 to (6, 12)
  replaceOnce(reordered, "<properties>", "<properties><property name=\"colour\" value=\"red\"/>");
  // From (24, 30) to 404 / 16 = 25.25 and 484 / 16 = 30.25, so only the column changes.
  replaceOnce(startGroup, "x=\"384\" y=\"480\"", "x=\"404\" y=\"484\"");  // the start to (25, 30)
  tmx = tmx.substr(0, links) + startGroup + reordered + "</map>\n";
  replaceOnce(tmx, "<properties>", "<properties>\n  <property name=\"author\" value=\"me\"/>");
  writeFile(t / "src/map", "rpg.map.tmx", tmx);
  ToolRun pk = runRpgtool({"pack", t / "src", t / "game"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  Bytes lnk = readFile(t / "game/map/rpg.lnk");
  // Link records are 12 bytes each, in the order of the cells and after a 7-byte header. The one
  // for (6, 12) is number 774 and starts at 7 + 12 * 774 = 9295. Names are filled up with spaces,
  // and a cell without a link holds 12 of them.
  auto record = [&](int x, int y) { return std::string(lnk.begin() + 7 + 12 * (64 * y + x), lnk.begin() + 19 + 12 * (64 * y + x)); };
  EXPECT_EQ(record(6, 12), "village1    ");
  EXPECT_EQ(record(40, 19), "            ") << "moved away";
  // A link that was reordered but not moved: 272 / 16 = 17 and 480 / 16 = 30.
  EXPECT_EQ(record(17, 30), "village3    ");
  std::string nfo = readText(t / "game/saves/start.nfo");
  EXPECT_NE(nfo.find("mapx = 25"), std::string::npos) << nfo;
  EXPECT_NE(nfo.find("mapy = 30"), std::string::npos) << nfo;
  Bytes demoNfo = readFile(demoGame + "/saves/start.nfo");
  // 24 and 25 have the same number of digits, so a different size would mean that something else
  // in the file changed.
  EXPECT_EQ(nfo.size(), demoNfo.size()) << "only the two digits changed";
}

struct Refusal {
  const char* name;
  // Changes the text of a freshly unpacked .tmx in place.
  std::function<void(std::string&)> edit;
  std::vector<std::string> said;  // each in the message
};

TEST(RpgToolTiled, MapsThatDoNotFitAreRefusedNamingTheObjectOrCell) {
  // Makes an edit that changes the demo's gids and writes the cells layer anew. The returned
  // function copies change and encoding, since it is called long after this one has returned.
  auto gids = [](std::function<void(std::vector<uint32_t>&)> change, std::string encoding = "csv") {
    return [=](std::string& tmx) {
      std::vector<uint32_t> g = demoGids();
      change(g);
      auto [from, to] = cellsData(tmx);
      tmx.replace(from, to - from, encodedData(g, encoding, encoding == "base64" ? "zlib" : ""));
    };
  };
  // Gids are one above the cell value the message names: gid 70 is tile 69, gid 65 tile 64. The
  // top bit of a gid is Tiled's mark for a horizontal flip. Points go to the nearest cell: 644 /
  // 16 = 40.25 and 300 / 16 = 18.75 give (40, 19), where village1 already is. The map is 1024
  // pixels high, so y = 1030 lies below it. The overlong layer has 262144 gids where 4096 belong.
  std::vector<Refusal> cases = {
      {"map not 64 wide", [](std::string& s) { replaceOnce(s, "width=\"64\" height=\"64\" tilewidth", "width=\"63\" height=\"64\" tilewidth"); },
       {"rpg.map.tmx:2", "the map is 63 x 64 cells, not 64 x 64"}},
      {"infinite map", [](std::string& s) { replaceOnce(s, "infinite=\"0\"", "infinite=\"1\""); }, {"an infinite map"}},
      {"tile outside the sheet", gids([](auto& g) { g[64 * 2 + 5] = 70; }), {"cell (5, 2) holds tile 69, outside the sheet"}},
      {"base frame as a cell", gids([](auto& g) { g[64 * 63 + 63] = 65; }, "base64"), {"cell (63, 63) holds tile 64"}},
      {"flipped tile", gids([](auto& g) { g[64 * 7 + 1] |= 0x80000000u; }), {"cell (1, 7) is a flipped or turned tile"}},
      {"short layer", gids([](auto& g) { g.pop_back(); }), {"layer \"cells\"", "holds 4095 cells, not 64 x 64"}},
      {"zstd", [](std::string& s) { replaceOnce(s, "<data encoding=\"csv\">\n1", "<data encoding=\"base64\" compression=\"zstd\">\n1"); },
       {"compression \"zstd\" is not read"}},
      {"link outside the map", [](std::string& s) { replaceOnce(s, "x=\"640\" y=\"304\"", "x=\"640\" y=\"1030\""); },
       {"object 1 (\"village1\")", "lies outside the map"}},
      {"two links on a cell", [](std::string& s) { replaceOnce(s, "x=\"272\" y=\"480\"", "x=\"644\" y=\"300\""); },
       {"object 2 (\"village3\")", "lies on cell (40, 19), as object 1 (\"village1\") does"}},
      {"link without record", [](std::string& s) { replaceOnce(s, "<property name=\"record\" value=\"village2    \"/>", ""); },
       {"object 3 (\"village2\")", "carries no \"record\""}},
      {"record too long", [](std::string& s) { replaceOnce(s, "value=\"village2    \"", "value=\"village2 and more\""); },
       {"object 3 (\"village2\")", "more than 12"}},
      {"two starts", [](std::string& s) { replaceOnce(s, " </objectgroup>\n</map>", "  <object id=\"9\" x=\"0\" y=\"0\"/>\n </objectgroup>\n</map>"); },
       {"object 9", "a second start"}},
      {"not XML", [](std::string& s) { replaceOnce(s, "</map>", "</mop>"); }, {"rpg.map.tmx:", "not a Tiled map: mismatched tag"}},
      {"more cells than the map, compressed", gids([](auto& g) { g.resize(64 * 64 * 64, 1); }, "base64"),
       {"decompresses to more than its 64 x 64 cells"}},
      {"entities that grow", [](std::string& s) {
         // Each entity is ten times the one before: a0 has 10 characters, a1 has 100, and a9 would
         // have 10 to the power of 10. The declarations have to stand before the root element, and
         // the reference in the record's value is what calls for a9.
         std::string dtd = "<!DOCTYPE map [<!ENTITY a0 \"aaaaaaaaaa\">";
         for (int i = 1; i < 10; ++i)
           dtd += "<!ENTITY a" + std::to_string(i) + " \"" + [&] { std::string r; for (int k = 0; k < 10; ++k) r += "&a" + std::to_string(i - 1) + ";"; return r; }() + "\">";
         replaceOnce(s, "<map ", dtd + "]>\n<map ");
         replaceOnce(s, "value=\"village2    \"", "value=\"&a9;\"");
       },
       {"not a Tiled map"}},
      {"too many elements", [](std::string& s) {
         // One more than the limit in the message, and side by side, so that the depth limit is
         // not what refuses them.
         std::string many;
         for (int i = 0; i < 200001; ++i) many += "<a/>";
         replaceOnce(s, "</map>", many + "</map>");
       },
       {"more than 200000 elements"}},
      {"nested too deep", [](std::string& s) { replaceOnce(s, "</map>", std::string(20 * 3, ' ').replace(0, 0, [] { std::string o; for (int i = 0; i < 20; ++i) o += "<a>"; for (int i = 0; i < 20; ++i) o += "</a>"; return o; }()) + "</map>"); },
       {"nested more than 16 deep"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    unpackTiledOnly(t);
    std::string tmx = readText(t / "src/map/rpg.map.tmx");
    c.edit(tmx);
    writeFile(t / "src/map", "rpg.map.tmx", tmx);
    ToolRun pk = runRpgtool({"pack", t / "src", t / "game"});
    EXPECT_EQ(pk.status, 1);
    // Whatever the reason, the message has to give the path of the .tmx as well as the texts of
    // the case.
    EXPECT_NE(pk.error.find("src/map/rpg.map.tmx"), std::string::npos) << pk.error;
    for (const std::string& s : c.said) EXPECT_NE(pk.error.find(s), std::string::npos) << pk.error;
    // The output directory must not even exist, so a map has to be refused before anything is
    // written.
    EXPECT_FALSE(fileExists(t / "game")) << "nothing written";
  }
}

// Here the text grid and the .tmx are both present. An edit to one of them counts even though the
// other still gives the old cell; edits to both that disagree stop the pack.
TEST(RpgToolTiled, TheEditedFormWinsAndBothEditedIsRefused) {
  TempDir t;
  ToolRun un = runRpgtool({"unpack", demoGame, t / "src"});
  ASSERT_EQ(un.status, 0) << un.error;
  // The text grid edited, the .tmx as unpacked: the grid's change is kept.
  std::string grid = readText(t / "src/map/rpg.map.txt");
  // The grid's first two characters are cell (0, 0).
  grid.replace(0, 2, "13");
  writeFile(t / "src/map", "rpg.map.txt", grid);
  ToolRun pk = runRpgtool({"pack", t / "src", t / "game"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  EXPECT_EQ(cell(readFile(t / "game/map/rpg.map"), 0, 0), 13);
  // Both edited, differently: refused naming both.
  std::string tmx = readText(t / "src/map/rpg.map.tmx");
  auto [from, to] = cellsData(tmx);
  std::vector<uint32_t> g = demoGids();
  // Cell (1, 0) becomes 39, while (0, 0) keeps the demo's value. The grid still has its 13 there,
  // so the two forms disagree in both cells.
  g[1] = 40;
  tmx.replace(from, to - from, encodedData(g, "csv", ""));
  writeFile(t / "src/map", "rpg.map.tmx", tmx);
  pk = runRpgtool({"pack", t / "src", t / "game2"});
  EXPECT_EQ(pk.status, 1);
  EXPECT_NE(pk.error.find("rpg.map.tmx: gives map/rpg.map otherwise than"), std::string::npos) << pk.error;
  EXPECT_NE(pk.error.find("map/rpg.map.txt"), std::string::npos) << pk.error;
}

// A value without a tile can still be packed from the text grid. Unpacking that game then
// succeeds, writes the grid without a .tmx, and says why on standard error.
TEST(RpgToolTiled, CellsNoTileStandsForKeepTheTextGridOnly) {
  TempDir t;
  ToolRun un = runRpgtool({"unpack", demoGame, t / "src"});
  ASSERT_EQ(un.status, 0) << un.error;
  // Leaves the grid as the one source of the cells.
  fs::remove(t / "src/map/rpg.map.tmx");
  std::string grid = readText(t / "src/map/rpg.map.txt");
  grid.replace(0, 2, "70");
  writeFile(t / "src/map", "rpg.map.txt", grid);
  ASSERT_EQ(runRpgtool({"pack", t / "src", t / "game"}).status, 0);
  un = runRpgtool({"unpack", t / "game", t / "src2"});
  ASSERT_EQ(un.status, 0) << un.error;
  EXPECT_NE(un.error.find("map/rpg.map: kept as the text grid only, no Tiled map: cell (0, 0) holds 70"),
            std::string::npos)
      << un.error;
  EXPECT_FALSE(fileExists(t / "src2/map/rpg.map.tmx"));
  EXPECT_TRUE(fileExists(t / "src2/map/rpg.map.txt"));
}

// ---- with Debian's tiled

bool haveTiled() { return std::system("command -v tmxrasterizer >/dev/null 2>&1 && command -v tiled >/dev/null 2>&1") == 0; }

// Checks against Tiled itself, in two steps: its drawing of the two tile layers equals the picture
// from "world", and a map it has saved packs back to the demo. QT_QPA_PLATFORM is set in this
// process and reaches the tools because runTool copies the environment; it lets them run without a
// display.
TEST(RpgToolTiled, TiledDrawsTheWorldPictureAndSavesWhatPacksBack) {
  if (!haveTiled()) GTEST_SKIP() << "Debian's tiled is not installed (apt-get install tiled)";
  TempDir t;
  unpackTiledOnly(t);
  ASSERT_EQ(runRpgtool({"world", demoGame, t / "world.png"}).status, 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The tile layers: the objects are drawn as outlines.
  ToolRun r = runTool({"/usr/bin/tmxrasterizer", "--show-layer", "base", "--show-layer", "cells",
                       t / "src/map/rpg.map.tmx", t / "tiled.png"});
  ASSERT_EQ(r.status, 0) << r.error;
  rpgtool::PngImage world = rpgtool::decodePng("world", readFile(t / "world.png"));
  rpgtool::PngImage drawn = rpgtool::decodePng("tiled", readFile(t / "tiled.png"));
  // 64 cells of 16 pixels each way.
  ASSERT_EQ(drawn.width, 1024);
  ASSERT_EQ(drawn.height, 1024);
  EXPECT_TRUE(drawn.pixels == world.pixels) << "tmxrasterizer shows the world picture pixel for pixel";

  // Saved again by Tiled (next to the tileset, so that its path stays).
  r = runTool({"/usr/bin/tiled", "--export-map", "tmx", t / "src/map/rpg.map.tmx", t / "src/map/saved.tmx"});
  ASSERT_EQ(r.status, 0) << r.error;
  // Takes the place of the unpacked map, so that the pack reads what Tiled wrote.
  fs::rename(t / "src/map/saved.tmx", t / "src/map/rpg.map.tmx");
  ToolRun pk = runRpgtool({"pack", t / "src", t / "again"});
  ASSERT_EQ(pk.status, 0) << pk.error;
  EXPECT_TRUE(treeContents(t / "again") == treeContents(demoGame));
}

}  // namespace
