// The window's time: the PC's frames due at 70 a second (or a multiple of
// that while fast-forwarding), slept for until due. No SDL here.
#pragma once

#include <chrono>
#include <cstdint>

class FramePacer {
 public:
  // Counts anew from frame, due now.
  void restart(uint64_t frame);
  // Sleeps until frame is due at speed times 70 a second; far behind, it
  // counts anew instead.
  void pace(uint64_t frame, int speed);

 private:
  std::chrono::steady_clock::time_point start_;
  uint64_t frameBase_ = 0;
};
