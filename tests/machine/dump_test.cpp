// Screen dumps: the index bytes with the registers, and the picture a person sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "os/png.h"
#include "tests/support/gamedir.h"

namespace {

// Registers 0..4 get these components; expected 8-bit values worked out by hand.
const uint8_t sixBit[] = {0, 1, 13, 48, 63};
// A component v becomes (v << 2) | (v >> 4): 48 gives 192 + 3 = 195, and 13 gives 52 + 0.
const uint8_t shown[] = {0, 4, 52, 195, 255};

struct DumpFixture : testing::Test {
  void SetUp() override {
    m.setGraphicsMode();
    for (int i = 0; i < 5; ++i) {
      m.dacWriteIndex(static_cast<uint8_t>(i));
      // Rotating the list gives each register three different components; register 3 gets 48, 63,
      // 0. A swapped colour order therefore shows.
      m.dacWrite(sixBit[i]);            // red
      m.dacWrite(sixBit[(i + 1) % 5]);  // green
      m.dacWrite(sixBit[(i + 2) % 5]);  // blue
    }
    // Adding the row number shifts the pattern from line to line: pixel 0 has colour 0, pixel 320
    // has 2241 % 5 = 1.
    for (int i = 0; i < pageBytes; ++i) m.screen()[i] = static_cast<uint8_t>((i * 7 + i / 320) % 5);
    m.screen()[pageBytes - 1] = 200;  // a register left at its default grey
  }
  BareMachine m;
  TempDir dir;
};

TEST_F(DumpFixture, ScreenFileHoldsIndicesThenRegisters) {
  m.openTrace(dir / "trace");
  ASSERT_TRUE(m.dumpScreen(dir / "a"));
  ScreenDump d = readScreenDump(dir / "a.screen");
  ASSERT_TRUE(d.ok);
  // Both dumped parts must equal the machine's own memory byte for byte.
  EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.end(), m.screen()));
  EXPECT_TRUE(std::equal(d.dac.begin(), d.dac.end(), m.dacRegisters().begin()));
  EXPECT_EQ(d.dac[4], sixBit[2]);  // register 1, green
  // Register 200 starts at byte 600, and its default grey is 200 / 4 = 50.
  EXPECT_EQ(d.dac[600], 200 >> 2);
  ASSERT_TRUE(m.flushTrace());
  EXPECT_EQ(readText(dir / "trace"), "0 dump " + traceQuote(dir / "a") + "\n");
}

TEST_F(DumpFixture, PictureExpandsEachComponentByBitReplication) {
  ASSERT_TRUE(m.dumpScreen(dir / "b"));
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(readRgbPng(dir / "b.png", w, h, rgb));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  ASSERT_EQ(rgb.size(), 3u * pageBytes);
  // The last pixel uses register 200, which the five-entry table does not cover, so it is checked
  // separately.
  for (int i = 0; i < pageBytes - 1; ++i) {
    int c = m.screen()[i];
    ASSERT_EQ(rgb[3 * i], shown[c]) << i;
    ASSERT_EQ(rgb[3 * i + 1], shown[(c + 1) % 5]) << i;
    ASSERT_EQ(rgb[3 * i + 2], shown[(c + 2) % 5]) << i;
  }
  // Register 200 holds 50: (50 << 2) | (50 >> 4) = 203.
  EXPECT_EQ(rgb[3 * (pageBytes - 1)], 203);
}

TEST_F(DumpFixture, UnwritableNameFails) {
  EXPECT_FALSE(m.dumpScreen(dir / "no/such/folder/c"));
  // A failed dump must not create the folders its name asks for.
  EXPECT_FALSE(fileExists(dir / "no"));
}

}  // namespace
