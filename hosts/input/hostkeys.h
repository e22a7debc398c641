// A host's keyboard (a window's keys, a game controller) on its way to the
// PC. Key presses wait here until the program looks: typed keys enter the
// BIOS buffer at a key poll that finds it empty, and a read of the port
// shows the latest make or release code (a key tapped since the last read,
// within a walking step's time, shows once before its release). Those are the events a script of the
// headless runner names, so a session can be recorded as one (recorder).
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "pc/machine.h"
#include "hosts/input/recorder.h"

class HostKeys {
 public:
  // A key went down: its make code on the port and, unless it is a shift
  // state, an entry (character code, scan code) for the buffer. Typematic
  // repeats come here too.
  void press(uint8_t code, uint8_t ascii, bool typeIt = true);
  void release(uint8_t code);

  // While recording, every event is counted and what a script cannot give
  // is kept from the program.
  void record(ScriptRecorder* recorder) { recorder_ = recorder; }

  // Called by the machine at its hooks.
  void frameStarted();
  void emptyPoll(Machine& m);
  void portRead(Machine& m);
  void flushed() { typed_.clear(); }  // keys the PC would already hold go with its buffer

  bool idle() const { return typed_.empty() && port_.empty(); }

 private:
  std::deque<std::pair<uint8_t, uint8_t>> typed_;
  struct PortChange {
    uint8_t code;
    uint64_t frame;  // when it came
  };
  std::deque<PortChange> port_;
  uint64_t frames_ = 0;
  uint8_t lastQueued_ = 0;  // the port's last queued value
  uint8_t shown_ = 0;       // what the port shows
  ScriptRecorder* recorder_ = nullptr;
};
