// The window machine as the module hands it to rpg (hosts/window/window_module.h).
#include <SDL.h>

#include <memory>

#include "hosts/window/sdl_machine.h"
#include "hosts/window/window_module.h"

namespace {

// Ownership leaves the unique_ptr here: the caller holds a raw pointer that has to come back
// through destroy.
Machine* make(const WindowOptions& options) { return std::make_unique<SdlMachine>(options).release(); }

WindowOpenResult open(Machine& m, std::string& error) {
  // The cast is unchecked, so m must be a machine that make built.
  switch (static_cast<SdlMachine&>(m).open(error)) {
    case SdlMachine::OpenResult::opened: return WindowOpenResult::opened;
    case SdlMachine::OpenResult::noDisplay: return WindowOpenResult::noDisplay;
    case SdlMachine::OpenResult::noWindow: return WindowOpenResult::noWindow;
    case SdlMachine::OpenResult::noRecording: return WindowOpenResult::noRecording;
  }
  // Reached only by a value outside the four cases, which then counts as a failure to open.
  return WindowOpenResult::noWindow;
}

// Deletes as SdlMachine, the type make allocated; null does nothing.
void destroy(Machine* m) { std::unique_ptr<SdlMachine> owned(static_cast<SdlMachine*>(m)); }

// A table of SDL's, needing nothing initialised.
bool isHostKey(const char* name) { return SDL_GetScancodeFromName(name) != SDL_SCANCODE_UNKNOWN; }

const WindowModule table = {windowModuleAbi, RPG_VERSION, sizeof(Machine), sizeof(WindowOptions),
                            make, open, destroy, isHostKey};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WindowModule* rpgWindowModule() {
  return &table;
}
