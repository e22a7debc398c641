// The PC's screen through its colour registers as pixels, for a host that
// shows them (the window, the page): made anew only when the screen or the
// registers changed since the pixels last made, so that a host presents a
// frame only then.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

// One uint32_t a pixel: 0xFFRRGGBB as a number (SDL's XRGB8888), or the
// bytes R, G, B, 255 in memory (a canvas's RGBA).
enum class PixelOrder { xrgb, rgba };

// The screen's 64000 pixels now, row by row, into out.
void screenPixels(const Machine& m, PixelOrder order, uint32_t* out);

class Presenter {
 public:
  explicit Presenter(PixelOrder order) : order_(order) {}

  // Whether the screen or the registers differ from the pixels last made;
  // true before the first.
  bool changed(const Machine& m) const;
  // The pixels of the screen now, remembered as the ones shown.
  const std::vector<uint32_t>& present(const Machine& m);
  // Times present was called.
  uint64_t presented() const { return presented_; }

 private:
  PixelOrder order_;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(pageBytes);
  std::array<uint8_t, pageBytes> shownScreen_{};
  std::array<uint8_t, 768> shownDac_{};
  uint64_t presented_ = 0;
};
