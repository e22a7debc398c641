// rpgtool palette: the pictures given the game's palette after its .gpl
// changed, and pack's warning of a colour the register cannot show.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/tools/tools_support.h"
#include "tools/rpgtool/pngcodec.h"

namespace fs = std::filesystem;
using rpgtool::Bytes;

namespace {

// The .gpl with entry i's line replaced (the entries start on line 5).
void setEntry(const std::string& gpl, int i, const std::string& rgb) {
  std::string s = readText(gpl);
  std::size_t at = 0;
  for (int line = 0; line < 4 + i; ++line) at = s.find('\n', at) + 1;
  s.replace(at, s.find('\n', at) - at, rgb + "\t" + std::to_string(i));
  fs::path p(gpl);
  writeFile(p.parent_path().string(), p.filename().string(), s);
}

TEST(RpgToolPalette, PicturesFollowTheChangedPaletteWithTheirIndices) {
  TempDir t;
  ASSERT_EQ(runRpgtool({"unpack", demoGame, t / "src"}).status, 0);
  const std::string gpl = t / "src/palettes/rpg.pal.gpl";
  // The tile sheet's most used colours are low entries: 1 and 2 change.
  setEntry(gpl, 1, "255   0   0");
  setEntry(gpl, 2, "  0 255   0");
  // and one the tiles of the map show most.
  setEntry(gpl, 195, "255 255   0");
  const Bytes tileset = readFile(t / "src/map/rpg.pmp.tsx.png");
  ToolRun before = runRpgtool({"pack", t / "src", t / "before"});
  ASSERT_EQ(before.status, 0) << before.error;
  EXPECT_NE(before.error.find("map/rpg.pmp.png: warning: its palette differs"), std::string::npos) << before.error;

  ToolRun p = runRpgtool({"palette", t / "src"});
  ASSERT_EQ(p.status, 0) << p.error;
  EXPECT_NE(p.output.find(t / "src/map/rpg.pmp.png: given the palette of"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("pictures given the game's palette"), std::string::npos) << p.output;
  rpgtool::PngImage sheet = rpgtool::decodePng("sheet", readFile(t / "src/map/rpg.pmp.png"));
  ASSERT_TRUE(sheet.paletted);
  EXPECT_EQ(sheet.palette[1], (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(sheet.palette[2], (std::array<uint8_t, 3>{0, 255, 0}));

  ToolRun after = runRpgtool({"pack", t / "src", t / "game"});
  ASSERT_EQ(after.status, 0) << after.error;
  EXPECT_EQ(after.error, "") << "no picture differs from the palette now";
  // Every picture keeps its indices: the game's files are the demo's but
  // for the palette, which holds the new colours.
  for (const auto& [name, bytes] : treeContents(demoGame)) {
    Bytes made = readFile(t / "game/" + name);
    if (name == "palettes/rpg.pal") {
      EXPECT_EQ(made[7 + 4], 63);
      EXPECT_EQ(made[7 + 5], 0);
      EXPECT_EQ(made[7 + 8 + 1], 63);
    } else {
      EXPECT_TRUE(made == bytes) << name;
    }
  }
  // The Tiled tileset's picture is drawn again in the new colours: as
  // unpack draws it from the packed game.
  EXPECT_NE(p.output.find(t / "src/map/rpg.pmp.tsx.png: the Tiled tileset's picture drawn again"), std::string::npos)
      << p.output;
  ASSERT_EQ(runRpgtool({"unpack", t / "game", t / "again"}).status, 0);
  EXPECT_FALSE(readFile(t / "src/map/rpg.pmp.tsx.png") == tileset);
  EXPECT_TRUE(readFile(t / "src/map/rpg.pmp.tsx.png") == readFile(t / "again/map/rpg.pmp.tsx.png"));
  // Run again, there is nothing left to give.
  p = runRpgtool({"palette", t / "src"});
  EXPECT_NE(p.output.find(": 0 pictures given"), std::string::npos) << p.output;
}

TEST(RpgToolPalette, AnRgbPictureIsLeftAndSaid) {
  TempDir t;
  ASSERT_EQ(runRpgtool({"unpack", demoGame, t / "src"}).status, 0);
  rpgtool::PngImage kv = rpgtool::decodePng("kv", readFile(t / "src/graphics/kv.pic.png"));
  Bytes rgb;
  for (uint8_t i : kv.pixels) rgb.insert(rgb.end(), kv.palette[i].begin(), kv.palette[i].end());
  Bytes rgbPng = rpgtool::encodeRgbPng(kv.width, kv.height, rgb);
  writeFile(t / "src/graphics", "kv.pic.png", rgbPng);
  setEntry(t / "src/palettes/rpg.pal.gpl", 1, "255   0   0");
  ToolRun p = runRpgtool({"palette", t / "src"});
  ASSERT_EQ(p.status, 0) << p.error;
  EXPECT_NE(p.output.find(t / "src/graphics/kv.pic.png: not indexed, left as it is"), std::string::npos) << p.output;
  EXPECT_TRUE(readFile(t / "src/graphics/kv.pic.png") == rgbPng);
}

TEST(RpgToolPalette, PackWarnsOfAComponentTheRegisterShowsOtherwise) {
  struct Case {
    const char* rgb;
    const char* said;  // "" for no warning
  } cases[] = {
      {"120  64   3", "palettes/rpg.pal.gpl:6: warning: entry 1: 120 64 3 shows as 121 65 0"},
      {"252   0   0", "palettes/rpg.pal.gpl:6: warning: entry 1: 252 0 0 shows as 255 0 0"},
      {"121  65   0", ""},
      {"255 255 255", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    TempDir t;
    ASSERT_EQ(runRpgtool({"unpack", demoGame, t / "src"}).status, 0);
    setEntry(t / "src/palettes/rpg.pal.gpl", 1, c.rgb);
    ASSERT_EQ(runRpgtool({"palette", t / "src"}).status, 0);
    ToolRun pk = runRpgtool({"pack", t / "src", t / "game"});
    ASSERT_EQ(pk.status, 0) << pk.error;
    if (*c.said) EXPECT_NE(pk.error.find(c.said), std::string::npos) << pk.error;
    else EXPECT_EQ(pk.error, "");
  }
}

}  // namespace
