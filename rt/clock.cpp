#include "rt/clock.h"

#include <cmath>
#include <cstring>
#include <string>

#include "pc/machine.h"
#include "rt/errors.h"
#include "rt/state.h"

float clockSeconds() {
  uint32_t t = machine().host().timeOfDay() % 8640000u;  // hundredths since midnight
  uint32_t h = t / 360000, m = t / 6000 % 60, s = t / 100 % 60, c = t % 100;
  double seconds = (((60.0 * h + m) * 60 + s) * 100 + c) / 100;
  return static_cast<float>(seconds);  // to the nearest single
}

void seedRandom(double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  uint32_t word2 = static_cast<uint32_t>(bits >> 32) & 0xFFFF;
  uint32_t word3 = static_cast<uint32_t>(bits >> 48) & 0xFFFF;
  state.randomSeed = (state.randomSeed & 0xFF) | ((word2 ^ word3) << 8);
}

float randomUnit() {
  uint64_t next = (static_cast<uint64_t>(state.randomSeed & 0xFFFFFF) * 16598013u + 12820163u);
  state.randomSeed = static_cast<uint32_t>(next & 0xFFFFFF);
  return static_cast<float>(state.randomSeed) / 16777216.0f;  // exact: 24 bits
}

int16_t toInteger(double x) {
  // Nearest, halves to the even neighbour; x - floor(x) is exact, and this
  // does not depend on the floating-point rounding mode.
  double r = std::floor(x);
  double part = x - r;
  if (part > 0.5 || (part == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  if (!(r >= -32768.0 && r <= 32767.0)) {
    fatalError(ErrorKind::overflow, "CLOCK", 0x00040001, "toInteger", {},
               "value " + std::to_string(x) + " outside -32768..32767");
  }
  return static_cast<int16_t>(r);
}
