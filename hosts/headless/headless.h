// The headless machine: the scripted run (hosts/scripted.h) whose programs
// are processes, started and served as in a window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/scripted.h"
#include "pc/host.h"
#include "pc/machine.h"

class HeadlessHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  bool runProgram(const ProgramCall& call) override;
};

// The PC on the headless host, in one object.
class HeadlessMachine : public HeadlessHost, public Machine {
 public:
  HeadlessMachine(std::vector<ScriptStep> script, uint32_t startClock = 4320000,
                  uint64_t maxFrames = 1000000)
      : HeadlessHost(std::move(script), startClock, maxFrames), Machine(static_cast<Host&>(*this)) {}
  HeadlessMachine(std::unique_ptr<ScriptReader> script, uint32_t startClock = 4320000,
                  uint64_t maxFrames = 1000000)
      : HeadlessHost(std::move(script), startClock, maxFrames), Machine(static_cast<Host&>(*this)) {}
};
