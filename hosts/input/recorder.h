// A session's keyboard as a script of the headless runner. The recorder
// counts the events the runner counts (frames, empty key polls, reads of the
// keyboard port) and writes each change of the keyboard as a wait for the
// event at which it happened followed by the step, so that a replay gives
// the program the same keys at the same events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/fd.h"

class ScriptRecorder {
 public:
  ScriptRecorder();
  ~ScriptRecorder();
  ScriptRecorder(const ScriptRecorder&) = delete;
  ScriptRecorder& operator=(const ScriptRecorder&) = delete;

  // Starts the file (a regular file) with the header lines as comments;
  // false with the message when it cannot be written.
  bool open(const std::string& path, const std::vector<std::string>& header, std::string& error);
  bool isOpen() const { return fd_.valid(); }
  // A write failed since open: the file holds the steps up to the last one
  // written whole, and then "end". failure() says why, naming the file.
  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }
  // Whether a step of the session was written whole, beyond the header.
  bool holdsSteps() const { return steps_ > 0; }

  // The events, as they happen.
  void frameStarted() { ++frames_; }
  void emptyPoll() { ++polls_; }
  void portRead() { ++passes_; }

  // What a script can give: a key text it can name, and on the port a make
  // code it can hold or the release code of the key it held last.
  bool canType(uint8_t ascii, uint8_t scan) const;
  uint8_t portShown(uint8_t wanted) const;

  // Steps at the current event: keys typed at an empty poll, a new port
  // value (from portShown) at a port read, a dump at a frame.
  void typed(const std::vector<std::pair<uint8_t, uint8_t>>& keys);
  void portChanged(uint8_t shown);
  void dumped(const std::string& name);
  // The end: the window was closed at the current frame, or the program
  // ended by itself (the replay then ends the same way).
  void windowClosed();
  void programEnded();
  // Frames since the start, for the replay's --max-frames.
  uint64_t totalFrames() const { return totalFrames_ + frames_; }

 private:
  void waitFor(const char* step, uint64_t count);
  void line(const std::string& text);
  void stepDone();
  void close();
  void fail(int err);

  UniqueFd fd_;
  std::string path_;
  // The file is always whole lines and then "end" at this offset (written
  // with each line, so that a step cut short by a full disk or a kill
  // leaves a script that still replays); a regular end takes it away.
  uint64_t whole_ = 0;
  uint64_t steps_ = 0;  // steps written whole
  bool failed_ = false;
  std::string failure_;
  // Events since the one at which the last step was carried out.
  uint64_t frames_ = 0, polls_ = 0, passes_ = 0;
  uint64_t totalFrames_ = 0;
  uint8_t lastHeld_ = 0;
  std::array<std::string, 128> holdNames_;  // script key name of each make code
};

// A word for the replay's shell command line: quoted unless it is plainly safe.
std::string shellWord(const std::string& w);
