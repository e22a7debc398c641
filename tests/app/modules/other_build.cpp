// A window module of another build: its table names another interface.
#include "hosts/window/window_module.h"

namespace {
const WindowModule table = {windowModuleAbi + 1, "0.0.0", 0, 0, nullptr, nullptr, nullptr, nullptr};
}

extern "C" __attribute__((visibility("default"))) const WindowModule* rpgWindowModule() {
  return &table;
}
