// The window: the machine on SDL2, in real time at 70 frames a second.
// A frame is presented only when the screen, the colour registers or the
// window changed; waiting for a frame sleeps. Host input reaches the PC at
// the events a script of the headless runner can name: typed keys at an
// empty key poll, port changes at a read of the port, so that a session
// can be recorded as such a script (--record).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "hosts/window/window_options.h"

class SdlHost : public Host {
 public:
  explicit SdlHost(const WindowOptions& options);
  ~SdlHost() override;

  // Opens the window (and the recording), once the PC is made on this
  // host. Without a display (none named, one that does not answer, SDL's
  // offscreen and dummy drivers) error is the sentence that says so;
  // without a window, SDL's reason; without the recording, the message that names it.
  enum class OpenResult { opened, noDisplay, noWindow, noRecording };
  OpenResult open(std::string& error);

  uint32_t timeOfDay() override;
  void consoleWrite(std::string_view text) override;
  void consoleDetail(std::string_view detail) override;
  // The console is the window: the message is drawn over the picture and
  // the key wait happens there.
  bool consoleRedirected() override { return false; }
  void waitForAnyKey() override;
  void onTextMode() override;
  // Keys the PC would already hold in its buffer go with it.
  void onKeyboardFlushed() override;
  bool runProgram(const ProgramCall& call) override;

  void onFrame() override;
  void onEmptyKeyPoll() override;
  void onPortRead() override;
  // While a started program computes: the picture and the events go on.
  void onChildIdle() override;

  // Frames presented so far (tests and the figures in the README).
  uint64_t framesPresented() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The PC in the window, in one object.
class SdlMachine : public SdlHost, public Machine {
 public:
  explicit SdlMachine(const WindowOptions& options)
      : SdlHost(options), Machine(static_cast<Host&>(*this)) {}
};
