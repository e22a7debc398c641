// The page's PNG files without a compressor read back, by libpng, as the
// pixels they were made of.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "os/png.h"
#include "hosts/page/storedpng.h"
#include "tests/support/gamedir.h"

namespace {

struct Size {
  int width, height;
};

class StoredPng : public testing::TestWithParam<Size> {};

TEST_P(StoredPng, ReadsBackAsItsPixels) {
  const Size s = GetParam();
  std::vector<uint8_t> rgb(static_cast<std::size_t>(s.width) * s.height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 3);
  TempDir t;
  std::string path = t / "picture.png";
  std::string bytes = storedPng(s.width, s.height, rgb.data());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(readRgbPng(path, w, h, back));
  EXPECT_EQ(w, s.width);
  EXPECT_EQ(h, s.height);
  EXPECT_EQ(back, rgb);
}

// One pixel; a screen, whose rows take three stored blocks; rows that
// fill one block exactly (771 rows of 85 bytes are 65535), and one more.
INSTANTIATE_TEST_SUITE_P(Sizes, StoredPng,
                         testing::Values(Size{1, 1}, Size{320, 200}, Size{28, 771}, Size{28, 772}),
                         [](const auto& param) {
                           return std::to_string(param.param.width) + "x" +
                                  std::to_string(param.param.height);
                         });

}  // namespace
