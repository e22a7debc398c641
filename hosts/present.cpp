/*
 * Turns the screen's colour indexes into 32-bit pixels through a table built anew on each call,
 * and keeps the screen and registers last presented, so that a caller can ask changed before
 * paying for present.
 */
#include "hosts/present.h"

#include <cstring>

#include "pc/colour.h"

void screenPixels(const Machine& m, PixelOrder order, uint32_t* out) {
  const auto& dac = m.dacRegisters();
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = eightBitComponent(dac[i * 3 + k]);
    if (order == PixelOrder::xrgb) {
      colours[i] = 0xFF000000u | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    } else {
      // Copied as bytes, so red comes first in memory whatever the machine's byte order.
      const uint8_t bytes[4] = {c[0], c[1], c[2], 0xFF};
      std::memcpy(&colours[i], bytes, 4);
    }
  }
  const uint8_t* s = m.screen();
  for (int i = 0; i < pageBytes; ++i) out[i] = colours[s[i]];
}

bool Presenter::changed(const Machine& m) const {
  // Before the first present the copies hold nothing shown, so that counts as changed.
  return presented_ == 0 || std::memcmp(shownScreen_.data(), m.screen(), pageBytes) != 0 ||
         shownDac_ != m.dacRegisters();
}

const std::vector<uint32_t>& Presenter::present(const Machine& m) {
  screenPixels(m, order_, pixels_.data());
  std::memcpy(shownScreen_.data(), m.screen(), pageBytes);
  shownDac_ = m.dacRegisters();
  ++presented_;
  return pixels_;
}
