// The window: the machine on SDL2, in real time at 70 frames a second.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"

struct SdlOptions {
  int scale = 3;            // window size in multiples of 320 x 240 (or 320 x 200)
  bool aspect = true;       // show pixels 1.2 times as tall as wide, as on a 4:3 monitor
  bool fullscreen = false;  // Alt+Enter toggles
};

class SdlMachine : public Machine {
 public:
  explicit SdlMachine(const SdlOptions& options);
  ~SdlMachine() override;

  // Opens the window; false with a message when SDL cannot.
  bool open(std::string& error);

  uint32_t timeOfDay() override;
  void consoleWrite(std::string_view text) override;
  // The console is the window: the message is drawn over the picture and
  // the key wait happens there.
  bool consoleRedirected() override { return false; }
  void waitForAnyKey() override;
  void restoreTextMode() override;

 protected:
  void onFrame() override;
  // While a started program computes: the picture and the events go on.
  void onChildIdle() override {
    present();
    pumpEvents();
  }

 private:
  void pumpEvents();
  void present();
  void handleKey(const void* event, bool down);
  void ttyPut(uint8_t c);

  SdlOptions options_;
  struct Impl;
  Impl* impl_ = nullptr;
  uint64_t startTicks_ = 0;  // performance counter at frame 0
  uint64_t frameBase_ = 0;   // frame number at startTicks_
  bool anyKeyPressed_ = false;
  int ttyColumn_ = 0, ttyRow_ = 0;
};
