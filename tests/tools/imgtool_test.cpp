// imgtool: pictures to PNG and back, and what it says about image files.
#include <gtest/gtest.h>

#include "machine/png.h"
#include "tests/tools/tools_support.h"

namespace {

// Widens 6 bits to 8 by repeating the top two bits at the bottom, so the ends of the range meet: 0
// stays 0, 32 becomes 130 and 63 becomes 255.
uint8_t eightBit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

class ImgTool : public testing::Test {
 protected:
  void SetUp() override {
    // Greys 0..63 at indices 0..63; every other entry the same red, so a
    // colour alone cannot tell those indices apart.
    std::vector<std::array<uint8_t, 3>> pal(256, {63, 0, 0});
    for (int i = 0; i < 64; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    colours = pal;
    writeFile(dir.path(), "p.pal", imageFile(paletteData(pal)));
    picture.resize(64000);
    // Within a row the value steps by 7, which is odd, so any 256 neighbours there are all
    // different and each row of 320 pixels holds every index.
    for (int i = 0; i < 64000; ++i) picture[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    writeFile(dir.path(), "a.pic", imageFile(picture));
  }

  // The tool runs in the test's folder, so the arguments can be bare file names and the messages
  // can be searched for them.
  ToolRun img(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {toolPath("imgtool")};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv, dir.path());
  }

  TempDir dir;
  Bytes picture;
  std::vector<std::array<uint8_t, 3>> colours;
};

TEST_F(ImgTool, RoundTripKeepsEveryIndex) {
  ToolRun to = img({"topng", "a.pic", "p.pal", "a.png"});
  ASSERT_EQ(to.status, 0) << to.error;
  ToolRun from = img({"frompng", "a.png", "p.pal", "b.pic"});
  ASSERT_EQ(from.status, 0) << from.error;
  // Indices 64 to 255 share one red, so equal bytes show that the indices themselves travel
  // through the PNG and are not looked up again by colour.
  EXPECT_TRUE(readFile(dir / "b.pic") == imageFile(picture));
}

TEST_F(ImgTool, PngShowsTheColoursOfThePalette) {
  ASSERT_EQ(img({"topng", "a.pic", "p.pal", "a.png"}).status, 0);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(readRgbPng(dir / "a.png", w, h, rgb));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  // A sample of 660 pixels; 97 shares no factor with 320, so the samples move across the columns.
  for (int i = 0; i < 64000; i += 97)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(rgb[3 * i + k], eightBit(colours[picture[i]][k])) << "pixel " << i;
}

TEST_F(ImgTool, TrueColourPngTakesTheNearestColourFirstIndexOnATie) {
  std::vector<uint8_t> rgb(64000 * 3);
  Bytes expected(64000);
  for (int i = 0; i < 64000; ++i) {
    int g = i % 70;
    uint8_t* p = rgb.data() + 3 * i;
    if (g < 64) {
      // A grey one step off the palette's own still finds that grey.
      uint8_t v = eightBit(static_cast<uint8_t>(g));
      p[0] = p[1] = p[2] = v;
      // Odd greys get one more in green: g = 1 is 4, so the pixel is (4, 5, 4), still far nearer
      // to 4 than to the next grey, 8. White stays as it is, because 255 + 1 would wrap to 0.
      if (g % 2 && v < 255) p[1] = static_cast<uint8_t>(v + 1);
      expected[i] = static_cast<uint8_t>(g);
    } else {
      p[0] = 250, p[1] = 3, p[2] = 0;  // reddish: the first of the reds
      // Entries 64 to 255 are the same red, (255, 0, 0) in eight bits, so all are equally near and
      // the lowest index must win.
      expected[i] = 64;
    }
  }
  ASSERT_TRUE(writeRgbPng(dir / "t.png", 320, 200, rgb.data()));
  ToolRun r = img({"frompng", "t.png", "p.pal", "t.pic"});
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(readFile(dir / "t.pic") == imageFile(expected));
}

TEST_F(ImgTool, InfoTellsTheHeaderAndWhetherTheDataIsComplete) {
  Bytes cut = imageFile(Bytes(100, 1));
  // The header still declares 100 bytes while 60 remain, which gives the 40 missing bytes expected
  // below.
  cut.resize(7 + 60);
  // Bytes 1 and 2 are one number, low byte first, shown as 0x1234.
  cut[1] = 0x34, cut[2] = 0x12;
  writeFile(dir.path(), "cut.bin", cut);
  ToolRun r = img({"info", "cut.bin"});
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_NE(r.output.find("0x1234"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("100"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("incomplete, 40 bytes missing"), std::string::npos) << r.output;
  ToolRun whole = img({"info", "a.pic"});
  EXPECT_NE(whole.output.find("complete"), std::string::npos);
  // "incomplete" contains "complete", so the search before this one would pass for either word.
  EXPECT_EQ(whole.output.find("incomplete"), std::string::npos);
}

TEST_F(ImgTool, BadInputsAreReportedByName) {
  Bytes shortPic = imageFile(Bytes(64000, 5));
  // Keeps a header that declares 64000 bytes with 4993 behind it. small.pic, next, is whole but
  // has too few pixels.
  shortPic.resize(5000);
  writeFile(dir.path(), "short.pic", shortPic);
  writeFile(dir.path(), "small.pic", imageFile(Bytes(100, 5)));
  writeFile(dir.path(), "tiny.bin", Bytes{0xFD, 1, 2});
  writeFile(dir.path(), "big.pal", imageFile(Bytes(2048, 1)));
  // Each component is 64, one above the highest 6-bit value.
  writeFile(dir.path(), "hot.pal", imageFile(Bytes(1024, 64)));
  writeFile(dir.path(), "not.png", std::string("\x89PNG but not really, just text"));
  std::vector<uint8_t> rgb(10 * 10 * 3, 9);
  ASSERT_TRUE(writeRgbPng(dir / "wee.png", 10, 10, rgb.data()));
  Bytes cutPng = readFile(dir / "wee.png");
  cutPng.resize(cutPng.size() / 2);
  writeFile(dir.path(), "cut.png", cutPng);

  struct Case {
    std::vector<std::string> args;
    // The file at fault, which the error text must contain; the other files of the command are
    // good.
    const char* named;
  };
  const Case cases[] = {
      {{"topng", "missing.pic", "p.pal", "o.png"}, "missing.pic"},
      {{"topng", "short.pic", "p.pal", "o.png"}, "short.pic"},
      {{"topng", "small.pic", "p.pal", "o.png"}, "small.pic"},
      {{"topng", "tiny.bin", "p.pal", "o.png"}, "tiny.bin"},
      {{"topng", "a.pic", "big.pal", "o.png"}, "big.pal"},
      {{"topng", "a.pic", "hot.pal", "o.png"}, "hot.pal"},
      {{"topng", "a.pic", "p.pal", "nofolder/o.png"}, "nofolder/o.png"},
      {{"frompng", "not.png", "p.pal", "o.pic"}, "not.png"},
      {{"frompng", "wee.png", "p.pal", "o.pic"}, "wee.png"},
      {{"frompng", "cut.png", "p.pal", "o.pic"}, "cut.png"},
      {{"frompng", "missing.png", "p.pal", "o.pic"}, "missing.png"},
      {{"info", "tiny.bin"}, "tiny.bin"},
      {{"info", "missing.bin"}, "missing.bin"},
  };
  for (const auto& c : cases) {
    ToolRun r = img(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.named << ": " << r.error;
    EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
  }
  // Too few arguments give status 2, apart from the 1 of a file that cannot be used.
  EXPECT_EQ(img({"topng", "a.pic"}).status, 2) << "usage";
}

}  // namespace
