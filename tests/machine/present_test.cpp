// What the window and the page show: the screen through the colour
// registers, made anew only when either changed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "hosts/bare_machine.h"
#include "hosts/present.h"

namespace {

void setRegister(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.dacWriteIndex(index);
  m.dacWrite(r);
  m.dacWrite(g);
  m.dacWrite(b);
}

// A screen of register 0 with register 5 at the first and the last pixel:
// the pixels in either order, 6 bits widened as the dumps widen them.
TEST(Present, PixelsAreTheScreenThroughTheRegistersInEitherOrder) {
  BareMachine m;
  std::memset(m.screen(), 0, pageBytes);
  setRegister(m, 0, 0, 21, 63);
  setRegister(m, 5, 63, 32, 1);
  m.screen()[0] = 5;
  m.screen()[pageBytes - 1] = 5;

  Presenter xrgb(PixelOrder::xrgb);
  const auto& px = xrgb.present(m);
  ASSERT_EQ(px.size(), std::size_t(pageBytes));
  EXPECT_EQ(px[0], 0xFFFF8204u);
  EXPECT_EQ(px[1], 0xFF0055FFu);
  EXPECT_EQ(px[pageBytes - 1], 0xFFFF8204u);

  Presenter rgba(PixelOrder::rgba);
  const auto& pr = rgba.present(m);
  const uint8_t want[2][4] = {{0xFF, 0x82, 0x04, 0xFF}, {0x00, 0x55, 0xFF, 0xFF}};
  EXPECT_EQ(std::memcmp(&pr[0], want[0], 4), 0);
  EXPECT_EQ(std::memcmp(&pr[1], want[1], 4), 0);
  EXPECT_EQ(std::memcmp(&pr[pageBytes - 1], want[0], 4), 0);

  // A screenshot's pixels are the same, and nothing is counted as shown.
  std::vector<uint32_t> shot(pageBytes);
  screenPixels(m, PixelOrder::xrgb, shot.data());
  EXPECT_EQ(shot, px);
  EXPECT_EQ(xrgb.presented(), 1u);
}

struct ChangeCase {
  const char* name;
  std::function<void(Machine&)> change;
  bool presents;
};

class PresentWhenChanged : public testing::TestWithParam<ChangeCase> {};

TEST_P(PresentWhenChanged, OnlyAfterAPixelOrARegisterChanged) {
  BareMachine m;
  std::memset(m.screen(), 3, pageBytes);
  setRegister(m, 7, 10, 20, 30);
  Presenter p(PixelOrder::xrgb);
  EXPECT_TRUE(p.changed(m));  // nothing shown yet
  p.present(m);
  EXPECT_FALSE(p.changed(m));

  GetParam().change(m);
  EXPECT_EQ(p.changed(m), GetParam().presents);
  p.present(m);
  EXPECT_FALSE(p.changed(m));
  EXPECT_EQ(p.presented(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PresentWhenChanged,
    testing::Values(ChangeCase{"nothing", [](Machine&) {}, false},
                    ChangeCase{"onePixel", [](Machine& m) { m.screen()[32160] = 4; }, true},
                    ChangeCase{"lastPixel", [](Machine& m) { m.screen()[pageBytes - 1] = 0; }, true},
                    ChangeCase{"pixelRewrittenAsItWas", [](Machine& m) { m.screen()[100] = 3; }, false},
                    ChangeCase{"unusedRegister", [](Machine& m) { setRegister(m, 200, 1, 2, 3); }, true},
                    ChangeCase{"oneComponent",
                               [](Machine& m) {
                                 m.dacWriteIndex(7);
                                 m.dacWrite(10);
                                 m.dacWrite(21);
                               },
                               true},
                    ChangeCase{"registerRewrittenAsItWas", [](Machine& m) { setRegister(m, 7, 10, 20, 30); }, false},
                    ChangeCase{"registerIndexOnly", [](Machine& m) { m.dacWriteIndex(9); }, false}),
    [](const testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

}  // namespace
