#include "world/tileanim.h"

#include "rt/clock.h"
#include "rt/state.h"

namespace {
// A fresh clock reading. One that lies below the start of the cycle has
// passed midnight: it counts a day more, so the tiles go on animating.
float reading() {
  float t = clockSeconds();
  if (t < state.animClockStart) t += 86400.0f;
  return t;
}
}  // namespace

void tickTileAnimation() {
  state.prevAnimFrame = state.animFrame;
  if (reading() - 2.0f > state.animClockStart) {
    state.animFrame = 2;
    state.animClockStart = clockSeconds();
    return;
  }
  // Both halves are read and compared, each with its own reading.
  bool pastOne = reading() - 1.0f > state.animClockStart;
  bool pastOneAndHalf = reading() - 1.5f > state.animClockStart;
  if (pastOne && !pastOneAndHalf) {
    state.animFrame = 1;
    return;
  }
  if (reading() - 0.5f > state.animClockStart) state.animFrame = 0;
}
