// The PC's 320 x 200 picture scaled into a window of any size. No SDL here:
// the window hands in its pixels and gets them back scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/window/window_options.h"

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Where the picture lies in a window of winW x winH: the largest rectangle
// of the picture's shape (4:3, or 16:10 without aspect), centred; in integer
// mode every row the same whole number of pixels tall, as many as fit, and
// with aspect the width that keeps 4:3 (columns of the two nearest whole
// widths, sampled as nearest).
PictureRect placePicture(int winW, int winH, bool aspect, PixelMode mode);

// The source column (or row) and blend weight of each window pixel along
// one axis: dst[i] = (1 - weight / 256) * src[index] + weight / 256 * src[index + 1].
struct AxisSample {
  uint16_t index;
  uint16_t weight;  // 0..255
};
std::vector<AxisSample> sampleAxis(int srcSize, int dstSize, PixelMode mode);

class PictureScaler {
 public:
  // Scales the 320 x 200 XRGB pixels into dst (winW x winH, pitch in
  // pixels), black around the picture.
  void scale(const uint32_t* src, uint32_t* dst, int pitch, int winW, int winH, bool aspect,
             PixelMode mode);
  PictureRect rect() const { return rect_; }

 private:
  int winW_ = -1, winH_ = -1;
  bool aspect_ = true;
  PixelMode mode_ = PixelMode::sharp;
  PictureRect rect_;
  std::vector<AxisSample> columns_, rows_;
  std::vector<uint32_t> wideRows_;  // each source row scaled across
};
