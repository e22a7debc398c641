#include "hosts/attach.h"

#include <cstdio>
#include <memory>

#include "pc/host.h"
#include "pc/machine.h"
#include "hosts/launch.h"
#include "rpgpc/rpgpc.h"

namespace {

// The host of a sibling: the PC's frames, keyboard, colour registers and
// clock are the game's, reached through rpgpc.
class SiblingHost : public Host, public GameLink {
 public:
  uint32_t timeOfDay() override { return rpgpc_time_of_day(); }
  // Messages go to standard output; there is no key wait after them.
  void consoleWrite(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  bool consoleRedirected() override { return true; }
  // Programs this one starts get no connection: the PC has no block to share.
  bool runProgram(const ProgramCall& call) override { return launchProgram(pc(), call); }
  GameLink* gameLink() override { return this; }

  uint8_t* screen() override { return rpgpc_screen(); }
  void registers(std::array<uint8_t, 768>& rgb) override { rpgpc_dac_registers(rgb.data()); }
  void dacWriteIndex(uint8_t index) override { rpgpc_dac_write_index(index); }
  void dacReadIndex(uint8_t index) override { rpgpc_dac_read_index(index); }
  void dacWrite(uint8_t value) override { rpgpc_dac_write(value); }
  void drawn() override { rpgpc_drawn(); }
  void setGraphicsMode() override { rpgpc_set_mode(); }
  void waitInRetrace() override { rpgpc_wait_in_retrace(); }
  void waitRetraceStart() override { rpgpc_wait_retrace_start(); }
  std::string pollKey() override {
    char key[2];
    int n = rpgpc_poll_key(key);
    return std::string(key, static_cast<std::size_t>(n));
  }
  void flushKeyboard() override { rpgpc_flush_keyboard(); }
  uint8_t readKeyboardPort() override { return rpgpc_read_port60(); }
};

struct Attached {
  SiblingHost host;
  Machine pc{host};
};

std::unique_ptr<Attached> attached;

}  // namespace

bool attachToGame() {
  if (attached) return true;
  if (rpgpc_attach() != 0) return false;
  attached = std::make_unique<Attached>();
  setMachine(&attached->pc);
  return true;
}

void detachFromGame() {
  if (!attached) return;
  rpgpc_detach();
  attached.reset();
}
