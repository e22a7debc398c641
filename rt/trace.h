// Trace events of the game, written by the machine when a trace is open.
#pragma once

#include <string>
#include <string_view>

#include "machine/machine.h"

inline void traceEvent(std::string_view event, std::string_view args = {}) {
  if (machine().tracing()) machine().trace(event, args);
}
