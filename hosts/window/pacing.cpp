#include "hosts/window/pacing.h"

#include <thread>

void FramePacer::restart(uint64_t frame) {
  start_ = std::chrono::steady_clock::now();
  frameBase_ = frame;
}

void FramePacer::pace(uint64_t frame, int speed) {
  using Clock = std::chrono::steady_clock;
  double rate = 70.0 * speed;
  auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>((frame - frameBase_) / rate));
  auto now = Clock::now();
  if (now > due + std::chrono::milliseconds(100)) {
    // Far behind (a launched program ran, the window was dragged): count
    // anew instead of racing to catch up.
    restart(frame);
    return;
  }
  std::this_thread::sleep_until(due);
}
