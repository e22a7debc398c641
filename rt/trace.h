// Trace events of the game, written by the machine when a trace is open.
#pragma once

#include <string>
#include <string_view>

#include "pc/machine.h"

inline void traceEvent(std::string_view event, std::string_view args = {}) {
  if (machine().tracing()) machine().trace(event, args);
}
