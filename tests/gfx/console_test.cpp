/*
 * Checks the palette, page, image-file and keyboard routines on a bare machine whose registers,
 * pixels and frame counter can be read directly. Game files are written to a temporary folder,
 * then asked for by backslash names, palettes without their extension. Timing is the difference of
 * m.frame() around a call. A fatal load leaves through ProgramExit, which expectFatal catches
 * before it looks for the message in the console text; that text stays until cleared, so tests
 * with several fatal loads clear it in between.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/console.h"
#include "gfx/shapes.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "os/files/gamefiles.h"
#include "tests/gfx/gfx_machine.h"
#include "tests/support/gamedir.h"
#include "tests/support/test_names.h"

namespace {

using Palette = std::vector<std::array<uint8_t, 3>>;

// Register i of an ordinary test palette: all three components differ and
// stay within 0..63; register 7 is black to watch a zero target.
Palette testPalette(int entries = 256) {
  Palette p(static_cast<std::size_t>(entries));
  // Register 10, for example, gets 10, 70 % 64 = 6 and 63 - 10 = 53. The different slopes make
  // swapped components or shifted registers show up.
  for (int i = 0; i < entries; ++i)
    p[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
                                      static_cast<uint8_t>(63 - i % 64)};
  p[7] = {0, 0, 0};
  return p;
}

class ConsoleTest : public GfxTest {
 protected:
  void SetUp() override {
    // The base attaches the machine and resets the program state, so it runs before the game
    // directory is set.
    GfxTest::SetUp();
    setGameDirectory(dir.path());
  }
  void writePalette(const std::string& rel, const Palette& p) {
    writeFile(dir.path(), rel, imageFile(paletteData(p)));
  }
  // Fills every register with the same value through the ports.
  void fillDac(uint8_t value) {
    for (int i = 0; i < 256; ++i) {
      // The index is set once per register; the three writes after it fill its red, green and blue
      // in turn.
      m.dacWriteIndex(static_cast<uint8_t>(i));
      for (int c = 0; c < 3; ++c) m.dacWrite(value);
    }
  }
  TempDir dir;
};

TEST_F(ConsoleTest, SetPaletteFrom768BytesBlacksTheRest) {
  // An entry takes four bytes in the file, so 192 entries make 768 bytes and leave registers 192
  // to 255 without data.
  Palette p = testPalette(192);
  writePalette("palettes/short.pal", p);
  // A value other than 0 beforehand proves that the missing registers are written black and not
  // just left alone.
  fillDac(40);
  uint64_t before = m.frame();
  setPalette("palettes\\short");
  const auto& dac = m.dacRegisters();
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      // Component c of register i sits at i * 3 + c: register 191 ends at 575, and from 576 on
      // zeros are expected.
      uint8_t want = i < 192 ? p[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] : 0;
      ASSERT_EQ(dac[static_cast<std::size_t>(i * 3 + c)], want) << "register " << i << " component " << c;
    }
  EXPECT_EQ(m.frame(), before);  // no retrace wait
}

TEST_F(ConsoleTest, EmptyNameBlacksOutAndKeepsThePixels) {
  fillDac(33);
  // The pattern wraps at 256 and gives neighbouring pixels different values, so a cleared or
  // shifted screen would fail below.
  for (int i = 0; i < pageBytes; ++i) screen()[i] = static_cast<uint8_t>(i * 13);
  setPalette("");
  for (uint8_t v : m.dacRegisters()) ASSERT_EQ(v, 0);
  for (int i = 0; i < pageBytes; ++i) ASSERT_EQ(screen()[i], static_cast<uint8_t>(i * 13));
}

TEST_F(ConsoleTest, ComponentsAbove63CountAs63) {
  Palette p = testPalette();
  // Covers the first value over the limit, one in the middle and the largest byte. Register 3
  // holds its components at 3 * 3 = 9 to 11.
  p[3] = {64, 200, 255};
  writePalette("palettes/hot.pal", p);
  setPalette("palettes\\hot");
  EXPECT_EQ(m.dacRegisters()[9], 63);
  EXPECT_EQ(m.dacRegisters()[10], 63);
  EXPECT_EQ(m.dacRegisters()[11], 63);
  // The fade has its own way to the target, so the limit is checked there as well. A raw target of
  // 255 could not be reached in 64 steps of one.
  fadeInPalette("palettes\\hot");
  EXPECT_EQ(m.dacRegisters()[9], 63);
  EXPECT_EQ(m.dacRegisters()[11], 63);
}

TEST_F(ConsoleTest, FadeInRisesOneStepAFrameToTheTargetIn64Frames) {
  Palette p = testPalette();
  writePalette("palettes/rpg.pal", p);
  fillDac(50);  // the fade starts by blacking out
  // From here the machine stores a copy of the registers at each new frame, which gives the loop
  // below one palette per step.
  m.recordFrames = true;
  uint64_t before = m.frame();
  fadeInPalette("palettes\\rpg");
  EXPECT_EQ(m.frame() - before, 64u);
  // A component of 63 is full at index 62, so the last of the 64 frames changes nothing; the
  // length does not depend on the palette.
  ASSERT_EQ(m.framePalettes.size(), 64u);
  for (std::size_t f = 0; f < m.framePalettes.size(); ++f) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) {
        int target = p[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
        int shown = m.framePalettes[f][static_cast<std::size_t>(i * 3 + c)];
        // After step f + 1 a component is min(target, f + 1).
        ASSERT_EQ(shown, std::min<int>(target, static_cast<int>(f) + 1))
            << "frame " << f << " register " << i << " component " << c;
      }
  }
  // Register 7 has a target of 0 and must not have risen on the way.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(m.dacRegisters()[static_cast<std::size_t>(7 * 3 + c)], 0);
}

// One row of the fade-down table. For counts 0 to 127 the rows show n + 1 passes, each taking one
// level: n = 3 turns 40 into 36. Counts 0, 1 and 2 make their passes without waiting, while from 3
// on the rows show one frame per pass. The count 200 makes no pass at all.
struct FadeDownCase {
  int n;
  uint64_t frames;
  int drop;  // levels lost by a component of 40
};

class FadeDownTest : public ConsoleTest, public testing::WithParamInterface<FadeDownCase> {};

TEST_P(FadeDownTest, PassesAndWaits) {
  const FadeDownCase& k = GetParam();
  Palette p = testPalette();
  // Register 5 holds its components at 15 to 17: one that can show the exact drop, one that
  // reaches 0 after a single pass, and one already there.
  p[5] = {40, 1, 0};
  writePalette("palettes/rpg.pal", p);
  setPalette("palettes\\rpg");
  uint64_t before = m.frame();
  fadeDown(k.n);
  EXPECT_EQ(m.frame() - before, k.frames);
  const auto& dac = m.dacRegisters();
  // With n = 100 the drop of 101 is larger than 40, so the expected value is held at 0.
  EXPECT_EQ(dac[15], std::max(0, 40 - k.drop));
  EXPECT_EQ(dac[16], k.drop > 0 ? 0 : 1);  // never below 0
  EXPECT_EQ(dac[17], 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, FadeDownTest,
                         testing::Values(FadeDownCase{0, 0, 1}, FadeDownCase{1, 0, 2},
                                         FadeDownCase{2, 0, 3}, FadeDownCase{3, 4, 4},
                                         FadeDownCase{100, 101, 101}, FadeDownCase{127, 128, 128},
                                         FadeDownCase{200, 0, 0}),
                         [](const testing::TestParamInfo<FadeDownCase>& testCase) {
                           // Test name suffixes must be unique and made of letters, digits or
                           // underscores, so the count gets a letter in front, as in n100.
                           return std::string("n").append(std::to_string(testCase.param.n));
                         });

// The passes are counted out even when no register can change, so the length of the fade is the
// same for any palette.
TEST_F(ConsoleTest, FadeDownOnBlackStillTakes101Frames) {
  setPalette("");
  uint64_t before = m.frame();
  fadeDown(100);
  EXPECT_EQ(m.frame() - before, 101u);
  for (uint8_t v : m.dacRegisters()) ASSERT_EQ(v, 0);
}

// A trace line starts with the frame at which the call began. The palette and the fade-in both
// begin at 0, and the fade-down at 64 because the fade-in took that long. Backslashes in a quoted
// name are doubled in the trace.
TEST_F(ConsoleTest, FadesAreTraced) {
  writePalette("palettes/rpg.pal", testPalette());
  std::string tracePath = dir / "trace.txt";
  m.openTrace(tracePath);
  setPalette("");
  fadeInPalette("palettes\\rpg");
  fadeDown(1);
  // The trace has to be flushed before the file is read back.
  ASSERT_TRUE(m.flushTrace());
  std::string trace = readText(tracePath);
  EXPECT_NE(trace.find("0 palette \"\"\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("0 fade-in \"palettes\\\\rpg\"\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("64 fade-down 1\n"), std::string::npos) << trace;
}

TEST_F(ConsoleTest, CopyPageCopiesTheFirst64000Bytes) {
  // Four bytes more than a page on both sides, so a copy or clear that runs too far changes the
  // 0xEE behind it.
  std::vector<uint8_t> picture(64004);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> destination(64004, 0xEE);
  copyPage(picture.data(), destination.data());
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 64000, destination.begin()));
  for (std::size_t i = 64000; i < 64004; ++i) EXPECT_EQ(destination[i], 0xEE);
  clearPage(destination.data());
  EXPECT_TRUE(std::all_of(destination.begin(), destination.begin() + 64000, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(destination[64000], 0xEE);
}

TEST_F(ConsoleTest, FrameBufferReleasedTwiceThenAllocatedIsZero) {
  allocateFrameBuffer();
  ASSERT_TRUE(state.frameBuffer);
  // Filling the buffer with 9 makes old contents visible if the second allocation handed them back
  // uncleared.
  std::memset(state.frameBuffer.get(), 9, pageBytes);
  releaseFrameBuffer();
  // A second release with nothing held must do no harm.
  releaseFrameBuffer();
  EXPECT_FALSE(state.frameBuffer);
  allocateFrameBuffer();
  ASSERT_TRUE(state.frameBuffer);
  const uint8_t* fb = state.frameBuffer.get();
  EXPECT_TRUE(std::all_of(fb, fb + pageBytes, [](uint8_t v) { return v == 0; }));
}

// A block inside a larger buffer: guards on both sides show stray writes.
struct GuardedBlock {
  static constexpr std::size_t guard = 16;
  // A block of 8 gives 40 bytes: guard at 0 to 15, block at 16 to 23, guard at 24 to 39. All start
  // as 0xA5, so unwritten block bytes can be told from loaded ones too.
  explicit GuardedBlock(std::size_t blockSize) : size(blockSize), bytes(blockSize + 2 * guard, 0xA5) {}
  uint8_t* block() { return bytes.data() + guard; }
  bool guardsIntact() const {
    // One index walks both guards at once; the far one starts at guard + size.
    for (std::size_t i = 0; i < guard; ++i)
      if (bytes[i] != 0xA5 || bytes[guard + size + i] != 0xA5) return false;
    return true;
  }
  std::size_t size;
  std::vector<uint8_t> bytes;
};

TEST_F(ConsoleTest, ImageDataPartStoredAtTheStartOfTheBlock) {
  Bytes data = {1, 2, 3, 4, 5};
  Bytes file = imageFile(data);
  file[0] = 0x12;  // the format byte is not tested
  file.push_back(99);  // bytes after the data part are not read
  writeFile(dir.path(), "graphics/a.pic", file);
  GuardedBlock g(8);
  loadImageFile("graphics\\a.pic", g.block(), g.size);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), g.block()));
  // The data part has 5 bytes and the block 8; the remaining 3 must keep their fill and are not
  // zeroed.
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(g.block()[i], 0xA5);
  EXPECT_TRUE(g.guardsIntact());
}

// A data part of length 0 is a valid file: the load returns normally, writes no byte and prints no
// message.
TEST_F(ConsoleTest, EmptyDataPartLoadsNothing) {
  writeFile(dir.path(), "graphics/empty.pic", imageFile({}));
  GuardedBlock g(4);
  loadImageFile("graphics\\empty.pic", g.block(), g.size);
  EXPECT_TRUE(std::all_of(g.bytes.begin(), g.bytes.end(), [](uint8_t v) { return v == 0xA5; }));
  EXPECT_EQ(m.console, "");
}

TEST_F(ConsoleTest, DataPartLongerThanTheBlockIsBadFileModeAndWritesNothing) {
  // One byte more than the block holds. The length is checked before anything is stored, so even
  // the bytes that would fit are not written.
  writeFile(dir.path(), "graphics/big.pic", imageFile(Bytes(1025, 7)));
  GuardedBlock g(1024);
  expectFatal([&] { loadImageFile("graphics\\big.pic", g.block(), g.size); }, "Bad file mode");
  EXPECT_TRUE(std::all_of(g.bytes.begin(), g.bytes.end(), [](uint8_t v) { return v == 0xA5; }));
}

TEST_F(ConsoleTest, ShortDataPartKeepsWhatWasReadThenBadFileMode) {
  Bytes file = imageFile(Bytes{10, 20, 30, 40, 50, 60});
  // The header takes 7 bytes, so the file is cut to 11 and still announces a data part of 6.
  file.resize(7 + 4);  // the header promises 6, the file holds 4
  writeFile(dir.path(), "graphics/cut.pic", file);
  GuardedBlock g(6);
  expectFatal([&] { loadImageFile("graphics\\cut.pic", g.block(), g.size); }, "Bad file mode");
  // Unlike the oversized file, a short one is found out only while reading, so the 4 bytes present
  // are already in the block when the load fails.
  EXPECT_EQ(g.block()[0], 10);
  EXPECT_EQ(g.block()[3], 40);
  EXPECT_EQ(g.block()[4], 0xA5);
  EXPECT_TRUE(g.guardsIntact());
}

TEST_F(ConsoleTest, FileShorterThanTheHeaderIsBadFileMode) {
  // Three bytes cannot hold the 7-byte header, so the load ends before there is a length to go by.
  writeFile(dir.path(), "graphics/stub.pic", Bytes{0xFD, 0, 0xA0});
  GuardedBlock g(8);
  expectFatal([&] { loadImageFile("graphics\\stub.pic", g.block(), g.size); }, "Bad file mode");
  EXPECT_TRUE(std::all_of(g.bytes.begin(), g.bytes.end(), [](uint8_t v) { return v == 0xA5; }));
}

// The loading that returns its failure names it and ends nothing; the
// fatal one ends the program on each of them as it always did.
TEST_F(ConsoleTest, TryLoadImageFileReturnsWhatTheFatalLoadEndsOn) {
  Bytes cut = imageFile(Bytes{10, 20, 30, 40, 50, 60});
  cut.resize(7 + 4);
  writeFile(dir.path(), "graphics/cut.pic", cut);
  writeFile(dir.path(), "graphics/stub.pic", Bytes{0xFD, 0, 0xA0});
  writeFile(dir.path(), "graphics/big.pic", imageFile(Bytes(9, 7)));
  writeFile(dir.path(), "graphics/a.pic", imageFile(Bytes{1, 2, 3}));
  const struct {
    const char* file;
    FileFault opening;
    // Stays 0 when the file loads and also when it cannot be opened, where the opening fault tells
    // why. A file that opens but is turned down gets a code of its own for each of the three
    // causes.
    unsigned refusal;
    const char* reason;  // part of it
    const char* fatal;   // the fatal load's message, "" when it loads
  } cases[] = {
      {"graphics\\a.pic", FileFault::none, 0, "", ""},
      {"graphics\\none.pic", FileFault::fileNotFound, 0, "", "File not found"},
      {"nowhere\\a.pic", FileFault::pathNotFound, 0, "", "Path not found"},
      {"graphics\\stub.pic", FileFault::none, 0x0201, "inside the 7-byte header", "Bad file mode"},
      {"graphics\\big.pic", FileFault::none, 0x0202, "does not fit a block of 8", "Bad file mode"},
      {"graphics\\cut.pic", FileFault::none, 0x0203, "ends after 4 of 6", "Bad file mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    GuardedBlock g(8);
    ImageLoad r = tryLoadImageFile(c.file, g.block(), g.size);
    EXPECT_EQ(r.opening.fault, c.opening);
    EXPECT_EQ(r.refusal, c.refusal);
    // Searching for an empty string succeeds at position 0, so rows without a reason accept
    // whatever text is there.
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.ok(), std::string(c.fatal).empty());
    EXPECT_TRUE(g.guardsIntact());
    EXPECT_EQ(m.console, "") << "nothing ended";
    if (*c.fatal) {
      expectFatal([&] { loadImageFile(c.file, g.block(), g.size); }, c.fatal);
      // Without this the next row would find the old message and fail its check that nothing
      // ended.
      m.console.clear();
    }
  }
  writePalette("palettes/rpg.pal", testPalette());
  PaletteBlock block{};
  EXPECT_TRUE(tryLoadPalette("palettes\\rpg", block).ok());
  // The palette block has four bytes per register, so 4 * 9 + 1 is the green of register 9, here 9
  // * 7 = 63.
  EXPECT_EQ(block[4 * 9 + 1], testPalette()[9][1]);
  EXPECT_EQ(tryLoadPalette("palettes\\none", block).opening.fault, FileFault::fileNotFound);
  EXPECT_EQ(m.console, "");
}

// A missing file in an existing folder and a missing folder end with different messages.
TEST_F(ConsoleTest, MissingPaletteIsFileNotFound) {
  writePalette("palettes/rpg.pal", testPalette());
  expectFatal([] { fadeInPalette("palettes\\none"); }, "File not found");
  m.console.clear();
  expectFatal([] { setPalette("nowhere\\rpg"); }, "Path not found");
}

TEST_F(ConsoleTest, FlushDropsTypedKeysAndLaterKeysArrive) {
  m.typeKey('a', 0x1E);
  // Code 0 marks a key without a character; it is then known by its scan code, 72 for Up. The
  // flush must drop both kinds.
  m.typeKey(0, 72);
  flushKeyboard();
  EXPECT_EQ(pollKey(), "");
  m.typeKey(0, 72);
  m.typeKey('\r', 0x1C);
  // The keys come back in the order typed, and the earlier ones do not reappear.
  EXPECT_EQ(pollKey(), keys::up);
  EXPECT_EQ(pollKey(), keys::enter);
}

// After a retrace wait, every drawing operation must count as a change, so
// that the next wait is for a new frame; without one the wait returns at once.
TEST_F(ConsoleTest, DrawingOperationsEndTheHeldRetrace) {
  // The copyPage entry reads from the frame buffer, so it must exist before the operations run.
  allocateFrameBuffer();
  static const uint8_t sprite[] = {8, 0, 1, 0, 5};
  // Captured by reference in the putBlock entry, so it has to outlive the list.
  std::vector<uint8_t> block(4 + 4);
  // Some entries draw partly or wholly off the screen: the call itself must count as a change,
  // whether or not a pixel differs.
  std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"copyPage", [] { copyPage(state.frameBuffer.get(), screenPage()); }},
      {"clearPage", [] { clearPage(screenPage()); }},
      {"putSprite", [] { putSprite(sprite, 10, 10, screenPage()); }},
      {"putSpriteTranslucent", [] { putSpriteTranslucent(sprite, -50, 10, screenPage()); }},
      {"drawGradientText", [] { drawGradientText(10, 10, "A", 31, 16, 15, 0); }},
      {"drawBevelFrame", [] { drawBevelFrame(screenPage(), 0, 0, 10, 10, 1, 2, 3); }},
      {"drawHLine", [] { drawHLine(screenPage(), 0, 5, 300, 1); }},
      {"drawLine", [] { drawLine(0, 0, 5, 5, 1); }},
      {"drawBox", [] { drawBox(0, 0, 5, 5, 1); }},
      {"fillBox", [] { fillBox(0, 0, 5, 5, 1); }},
      {"drawCircle off screen", [] { drawCircle(-500, -500, 3, 1); }},
      {"putBlock", [&] {
         getBlock(0, 0, 1, 1, block.data(), block.size());
         putBlock(2, 2, block.data());
       }},
      {"setPalette", [] { setPalette(""); }},
  };
  for (auto& [name, op] : ops) {
    // The first wait reaches a retrace and the second must stay in it. If the frame is 5 after
    // both, the operation ends the hold and the third wait returns at 6.
    waitInRetrace();
    uint64_t held = m.frame();
    waitInRetrace();
    ASSERT_EQ(m.frame(), held) << "a second wait without drawing returns at once";
    op();
    waitInRetrace();
    EXPECT_EQ(m.frame(), held + 1) << name;
  }
}

}  // namespace
