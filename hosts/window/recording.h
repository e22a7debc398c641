// --record: the session in the window written as a script of the
// headless runner, and at the end the command that replays it. While
// recording, the PC's clock is the start's plus the frames played, as in
// the runner, so that the replay reads the same times. No SDL here.
#pragma once

#include <cstdint>
#include <string>

#include "pc/host.h"
#include "hosts/input/hostkeys.h"
#include "hosts/input/recorder.h"
#include "hosts/window/window_options.h"

class SessionRecording {
 public:
  // Starts the file named by options.record, the keys written to it;
  // false with the message that names it.
  bool start(const WindowOptions& options, HostKeys& keys, std::string& error);
  // The time of day for the PC at frame.
  uint32_t timeOfDay(uint64_t frame) const;
  // A write failed: the run ends, the file replays up to there.
  bool failed() const { return on_ && recorder_.failed(); }
  // A screenshot taken, a step of the script.
  void dumped(const std::string& name);
  // Closing the window ends the run.
  void windowClosed();
  // At the host's end: the script ended as the run did, and the report of
  // how to replay it.
  void finish(Host& host);

 private:
  std::string replayCommand() const;

  bool on_ = false;
  std::string file_, headlessOptions_;
  ScriptRecorder recorder_;
  uint32_t clock_ = 0;  // the time of day at frame 0
  bool closedByWindow_ = false;
};
