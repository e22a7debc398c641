// The picture in the window: where it lies, how rows and columns are
// sampled in each pixel mode, and what the scaled pixels are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hosts/window/picture.h"

namespace {

// One window and the rectangle the picture must take in it; with aspect set the picture is shown
// 4:3, otherwise with square pixels.
struct PlaceCase {
  const char* name;
  int winW, winH;
  bool aspect;
  PixelMode mode;
  PictureRect want;
};

class Place : public testing::TestWithParam<PlaceCase> {};

TEST_P(Place, LiesWhereExpected) {
  const PlaceCase& c = GetParam();
  PictureRect r = placePicture(c.winW, c.winH, c.aspect, c.mode);
  EXPECT_EQ(r.x, c.want.x);
  EXPECT_EQ(r.y, c.want.y);
  EXPECT_EQ(r.w, c.want.w);
  EXPECT_EQ(r.h, c.want.h);
}

// Margins are half of what is left over, rounded down: 1280 - 1067 = 213 columns give x = 106. The
// width in integer mode is rounded to the nearest: 320 x 5 / 1.2 = 1333.3 gives 1333. The scale
// never falls below 1, so a window too small gets 320 x 200 at its corner, even with aspect set.
// The names become parts of the test names and must stay unique, letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Windows, Place,
    testing::Values(
        PlaceCase{"exact4to3", 960, 720, true, PixelMode::sharp, {0, 0, 960, 720}},
        PlaceCase{"wideWindowPillarboxed", 1280, 720, true, PixelMode::sharp, {160, 0, 960, 720}},
        PlaceCase{"tallWindowLetterboxed", 640, 1000, true, PixelMode::nearest, {0, 260, 640, 480}},
        PlaceCase{"squarePixels", 960, 720, false, PixelMode::sharp, {0, 60, 960, 600}},
        // Rows 3 tall, 800 = 320 x 3 / 1.2 wide: the default window's 4:3.
        PlaceCase{"integerDefaultWindow", 960, 720, true, PixelMode::integer, {80, 60, 800, 600}},
        // Rows 4 tall would need 1067 columns: too wide, so 3.
        PlaceCase{"integerWidthLimits", 1000, 800, true, PixelMode::integer, {100, 100, 800, 600}},
        PlaceCase{"integerScale4", 1280, 960, true, PixelMode::integer, {106, 80, 1067, 800}},
        PlaceCase{"integerFullHd", 1920, 1080, true, PixelMode::integer, {293, 40, 1333, 1000}},
        PlaceCase{"integerSquare", 1000, 700, false, PixelMode::integer, {20, 50, 960, 600}},
        PlaceCase{"integerTooSmallShowsTopLeft", 200, 100, true, PixelMode::integer, {0, 0, 320, 200}}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

// How many window pixels each source pixel covers, blends counted by weight.
std::vector<double> coverage(const std::vector<AxisSample>& s, int src) {
  std::vector<double> c(static_cast<std::size_t>(src), 0.0);
  for (const AxisSample& a : s) {
    // The weight is the next pixel's share in 256ths: 64 counts 0.75 for index and 0.25 for index
    // + 1.
    c[a.index] += 1.0 - a.weight / 256.0;
    // The test for zero matters at the last source pixel, where index + 1 would lie past the end
    // of c. A sample there must have weight 0.
    if (a.weight) c[a.index + 1u] += a.weight / 256.0;
  }
  return c;
}

TEST(SampleAxis, SharpRowsAreEquallyTallAndEachEdgeBlendsOnePixelAtMost) {
  for (int dst : {240, 480, 720, 1000, 1080, 1440}) {
    std::vector<AxisSample> s = sampleAxis(200, dst, PixelMode::sharp);
    std::vector<double> c = coverage(s, 200);
    double want = dst / 200.0;
    // At 480 rows each source row must cover 2.4 window rows. The tolerance leaves room for
    // weights that come in steps of 1/256, about 0.004. The first and last rows are not checked
    // here.
    for (int i = 1; i < 199; ++i) EXPECT_NEAR(c[static_cast<std::size_t>(i)], want, 0.02) << dst << " row " << i;
    // Entry i counts the blended samples between source rows i and i + 1.
    std::vector<int> blendsAtEdge(200, 0);
    for (const AxisSample& a : s)
      if (a.weight) ++blendsAtEdge[a.index];
    EXPECT_LE(*std::max_element(blendsAtEdge.begin(), blendsAtEdge.end()), 1) << dst;
    // Order: never back, never skipping a row.
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(s[i].index - s[i - 1].index, 1) << dst;
  }
}

TEST(SampleAxis, NearestAtAFractionalSizeGivesUnevenRowsWholeMultiplesEvenOnes) {
  auto heights = [](int dst) {
    std::vector<AxisSample> s = sampleAxis(200, dst, PixelMode::nearest);
    std::vector<int> h(200, 0);
    for (const AxisSample& a : s) {
      EXPECT_EQ(a.weight, 0);
      ++h[a.index];
    }
    return h;
  };
  // 720 / 200 = 3.6, so the rows can only be 3 or 4 tall: 120 rows of 4 and 80 of 3 make up the
  // 720.
  std::vector<int> uneven = heights(720);
  EXPECT_EQ(*std::min_element(uneven.begin(), uneven.end()), 3);
  EXPECT_EQ(*std::max_element(uneven.begin(), uneven.end()), 4);
  std::vector<int> even = heights(800);
  EXPECT_TRUE(std::all_of(even.begin(), even.end(), [](int v) { return v == 4; }));
}

// Integer mode with aspect: every row equally tall, each column one of the
// two whole widths nearest 1/1.2 of a row (never zero), the picture 4:3.
TEST(SampleAxis, IntegerRowsAreWholeMultiplesAndColumnsKeepFourToThree) {
  // At 4000 columns the width never limits the scale: even 2160 rows, scale 10, need only 2667.
  // The height alone decides m.
  for (int winH : {400, 600, 720, 800, 960, 1080, 1200, 1440, 2160}) {
    PictureRect r = placePicture(4000, winH, true, PixelMode::integer);
    // The division drops a remainder, so the assertion after it is what proves the height a whole
    // multiple of 200.
    const int m = r.h / 200;
    ASSERT_EQ(r.h, 200 * m) << winH;
    std::vector<int> rows(200, 0), columns(320, 0);
    for (const AxisSample& a : sampleAxis(200, r.h, PixelMode::integer)) ++rows[a.index];
    for (const AxisSample& a : sampleAxis(320, r.w, PixelMode::integer)) {
      EXPECT_EQ(a.weight, 0);
      ++columns[a.index];
    }
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [&](int v) { return v == m; })) << winH;
    const double ideal = m / 1.2;
    for (int c : columns) {
      EXPECT_GE(c, 1) << winH;
      // Strictly less than 1 leaves just the whole widths on either side of the ideal: for m = 3
      // it is 2.5, so 2 or 3. For m = 6 it is exactly 5, and then no other width passes.
      EXPECT_LT(std::abs(c - ideal), 1.0) << winH << ": column " << c << " wide, rows " << m;
    }
    // The width is rounded to a whole pixel, so the ratio is slightly off: 533 x 400 gives 0.9994.
    EXPECT_NEAR(r.w * 3.0 / (r.h * 4.0), 1.0, 0.002) << winH;
  }
}

TEST(PictureScaler, PixelCentresShowTheSourceAndTheBordersAreBlack) {
  // Each source pixel differs from its neighbours, so a sample taken one pixel off is noticed. The
  // sum is at most 4820 and stays clear of bit 23, which alternates from column to column.
  std::vector<uint32_t> src(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) src[static_cast<std::size_t>(y * 320 + x)] = 0xFF000000u | ((x * 7 + y * 13) & 0xFFFFFF) | ((x & 1) << 23);
  for (PixelMode mode : {PixelMode::sharp, PixelMode::nearest, PixelMode::integer}) {
    const int w = 1100, h = 760;
    // Filled with a colour that is neither black nor in the source, so a border the scaler leaves
    // unwritten fails the corner checks.
    std::vector<uint32_t> dst(static_cast<std::size_t>(w * h), 0x12345678u);
    PictureScaler scaler;
    scaler.scale(src.data(), dst.data(), w, w, h, true, mode);
    // Read after scale(), which is given the window's size and so settles where the picture lies.
    PictureRect r = scaler.rect();
    for (int y = 0; y < 200; y += 7)
      for (int x = 0; x < 320; x += 5) {
        // The centre of source pixel x is (x + 0.5) / 320 of the width, kept in integers as (2x +
        // 1) * w / 640. In integer mode the picture is 800 x 600 at 150,80, so pixel 0,0 is looked
        // up at 151,81. Centres lie away from the blended edges, which is why even sharp mode must
        // match exactly.
        int px = r.x + (2 * x + 1) * r.w / 640, py = r.y + (2 * y + 1) * r.h / 400;
        ASSERT_EQ(dst[static_cast<std::size_t>(py * w + px)], src[static_cast<std::size_t>(y * 320 + x)])
            << int(mode) << " at " << x << "," << y;
      }
    // At 1100 x 760 a 4:3 picture is at most 1013 wide, so both corners are border in all three
    // modes.
    EXPECT_EQ(dst[0], 0xFF000000u);                          // outside the picture
    EXPECT_EQ(dst[static_cast<std::size_t>(w * h - 1)], 0xFF000000u);
  }
}

}  // namespace
