#include "machine/attached/attached_machine.h"

#include <cstdio>
#include <memory>

#include "machine/machine.h"
#include "rpgpc/rpgpc.h"

namespace {

// The requests go to the game through rpgpc. The colour registers are also
// kept here, in the machine's own model, so that reading them (a fade reads
// all 768 each step) costs no round trip: while we are attached nobody else
// changes them.
class AttachedMachine : public Machine {
 public:
  AttachedMachine() : Machine(rpgpc_screen()) { loadRegisters(); }

  void noteDrawn() override {
    if (!loading_) rpgpc_drawn();
  }
  void setGraphicsMode() override {
    rpgpc_set_mode();
    loadRegisters();
  }
  void dacWriteIndex(uint8_t index) override {
    rpgpc_dac_write_index(index);
    Machine::dacWriteIndex(index);
  }
  void dacReadIndex(uint8_t index) override {
    rpgpc_dac_read_index(index);
    Machine::dacReadIndex(index);
  }
  void dacWrite(uint8_t value) override {
    rpgpc_dac_write(value);
    Machine::dacWrite(value);
  }
  void waitInRetrace() override { rpgpc_wait_in_retrace(); }
  void waitRetraceStart() override { rpgpc_wait_retrace_start(); }
  void waitFrames(int n) override {
    for (int i = 0; i < n; ++i) rpgpc_wait_retrace_start();
  }
  std::string pollKey() override {
    char key[2];
    int n = rpgpc_poll_key(key);
    return std::string(key, static_cast<std::size_t>(n));
  }
  void flushKeyboard() override { rpgpc_flush_keyboard(); }
  uint8_t readKeyboardPort() override { return rpgpc_read_port60(); }
  uint32_t timeOfDay() override { return rpgpc_time_of_day(); }

  // Messages go to standard output; there is no key wait after them.
  void consoleWrite(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  bool consoleRedirected() override { return true; }

 private:
  // The game's registers into our model, without sending them back.
  void loadRegisters() {
    uint8_t rgb[768];
    rpgpc_dac_registers(rgb);
    loading_ = true;
    Machine::dacWriteIndex(0);
    for (uint8_t v : rgb) Machine::dacWrite(v);
    loading_ = false;
  }
  bool loading_ = false;
};

std::unique_ptr<AttachedMachine> attached;

}  // namespace

bool attachToGame() {
  if (attached) return true;
  if (rpgpc_attach() != 0) return false;
  attached = std::make_unique<AttachedMachine>();
  setMachine(attached.get());
  return true;
}

void detachFromGame() {
  if (!attached) return;
  rpgpc_detach();
  attached.reset();
}
