/*
 * Sends a host's report line to standard error, flushed at once.
 */
#include "pc/host.h"

#include <cstdio>

void Host::report(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
