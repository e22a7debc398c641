// The browser page's hosts. The page (web/page.js) draws what they present
// into its canvas and hands them the keyboard and gamepads. WebHost plays
// in real time at 70 frames a second, presenting a frame only when the
// screen or the colour registers changed and sleeping (yielding to the
// browser) between frames; it has the window's keys (F9 pause, F10
// fast-forward, F12 screenshot) and stands still while the page is hidden;
// WebScriptHost is the scripted run in the
// page, on virtual time, yielding now and then so that the page stays
// alive and shows the run. A page starts no processes: its programs are
// linked in, and both hosts run them (hosts/page/linked_programs.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/input/hostkeys.h"
#include "hosts/page/browserinput.h"
#include "hosts/page/linked_programs.h"
#include "hosts/present.h"
#include "hosts/scripted.h"
#include "pc/host.h"
#include "pc/machine.h"

// The screen through the colour registers into the page's canvas, when
// either changed since it was last shown; true when it was shown.
bool presentToPage(Presenter& presenter, const Machine& m);

// The page's runProgram: the linked program of the call's name; where there
// is none (or the game has a program file, which a page cannot start) the
// page says so once on its screen, and the call fails as for a missing program.
bool runOnPage(const LinkedPrograms& programs, Machine& game, const ProgramCall& call);

class WebHost : public Host {
 public:
  explicit WebHost(LinkedPrograms programs);
  ~WebHost() override;

  void onFrame() override;
  uint32_t timeOfDay() override;  // the browser's clock
  void onEmptyKeyPoll() override;
  void onPortRead() override;
  void onKeyboardFlushed() override;
  void consoleWrite(std::string_view text) override;
  bool consoleRedirected() override { return false; }
  void consoleDetail(std::string_view detail) override;
  void waitForAnyKey() override;
  bool runProgram(const ProgramCall& call) override { return runOnPage(programs_, pc(), call); }

  // The page's events (web/page.js through the exported functions).
  bool keyEvent(bool down, std::string_view code, std::string_view key, int mods);
  void padEvent(int index, uint32_t buttons, double x, double y);
  void padGone(int index);
  void focusLost();
  void visibilityChanged(bool hidden);

 private:
  void pace();
  void apply(const PageActions::Effect& e);
  void waitWhilePaused();
  void screenshot();
  LinkedPrograms programs_;
  Presenter presenter_{PixelOrder::rgba};
  BrowserInput input_;
  HostKeys keys_;
  PageActions actions_;
  PagePacer pacer_;
  double lastPresent_ = 0, lastYield_ = 0;  // ms of the page's clock
  double stoodMs_ = 0;      // paused so far: the time of day leaves it out
  int shotNumber_ = 0;
  bool keyDown_ = false;  // a key went down (the "Hit any key" wait)
};

class WebScriptHost : public ScriptedHost {
 public:
  WebScriptHost(LinkedPrograms programs, std::unique_ptr<ScriptReader> script, uint32_t startClock,
                uint64_t maxFrames)
      : ScriptedHost(std::move(script), startClock, maxFrames), programs_(programs) {}
  void onFrame() override;
  bool runProgram(const ProgramCall& call) override { return runOnPage(programs_, pc(), call); }

 private:
  LinkedPrograms programs_;
  Presenter presenter_{PixelOrder::rgba};
  double lastYield_ = 0;
};
