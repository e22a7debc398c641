#include <gtest/gtest.h>

#include "pc/colour.h"

namespace {

// Every component comes back from its 8 bits, the low two of them its own
// top two, so black is 0 and full is 255 with even steps between.
TEST(Colour, SixBitComponentsSpreadOverEightBitsAndComeBack) {
  for (int v = 0; v < 64; ++v) {
    uint8_t e = eightBitComponent(static_cast<uint8_t>(v));
    EXPECT_EQ(e >> 2, v);
    EXPECT_EQ(e & 3, v >> 4) << v;
  }
  EXPECT_EQ(eightBitComponent(0), 0);
  EXPECT_EQ(eightBitComponent(63), 255);
  // What the register would not keep does not show either.
  EXPECT_EQ(eightBitComponent(64 + 5), eightBitComponent(5));
}

}  // namespace
