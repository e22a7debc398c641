// A colour register's 6-bit component as the 8 bits a screen shows: bit
// replication, so 0 stays 0, 63 becomes 255, and the 8-bit value >> 2 gives
// the component back. The dumps, the window and rpgtool all show colours so.
#pragma once

#include <cstdint>

constexpr uint8_t eightBitComponent(uint8_t v) {
  v &= 63;  // the register keeps 6 bits
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
