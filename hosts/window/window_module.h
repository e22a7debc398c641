// The window's machine lives in a module of its own (SDL and Xlib are
// linked into it, not into rpg), loaded only when a window is wanted, so a
// headless run never maps them. The module's code calls the program's own
// (the PC, the recorder, the launch), which rpg exports to it; what it
// hands back is this table, from its one C entry point.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/window/window_options.h"

class Machine;

// Raised whenever the table or what it hands over changes shape.
inline constexpr uint32_t windowModuleAbi = 2;
// The module's file, and its entry point: const WindowModule* (void).
inline constexpr const char* windowModuleFile = "rpg-window.so";
inline constexpr const char* windowModuleEntry = "rpgWindowModule";

enum class WindowOpenResult { opened, noDisplay, noWindow, noRecording };

struct WindowModule {
  // What the module was built as: a table of another build is refused.
  uint32_t abi;
  const char* version;
  uint32_t machineBytes;  // sizeof(Machine) and sizeof(WindowOptions) there
  uint32_t optionsBytes;
  // The PC in a window, not yet open; destroy ends it (the window closes).
  Machine* (*make)(const WindowOptions& options);
  // As SdlHost::open: error is the sentence that says what failed.
  WindowOpenResult (*open)(Machine& m, std::string& error);
  void (*destroy)(Machine* m);
  // Whether SDL knows a key by this name: the settings' and --bind's host
  // keys are checked before the window opens.
  bool (*isHostKey)(const char* name);
};

// The module at path (absolute: never searched for), loaded for the rest of
// the run; nullptr with the reason in error, naming the file. version is
// the program's: the module must be of the same build.
const WindowModule* loadWindowModule(const std::string& path, const char* version,
                                     std::string& error);
