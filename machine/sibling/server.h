// The game's side of the wire (rpgpc/rpgpc_wire.h): a sibling's messages,
// each carried out by the PC's own operations, so that pacing, the script,
// the trace and the window treat the sibling's waits and polls exactly as
// the game's. rpgpc (rpgpc/rpgpc.c) is the sibling's side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rpgpc/rpgpc_wire.h"

class Machine;

// One started sibling's messages. A message that is no valid request, or
// comes out of turn (anything before the attach, a second attach, anything
// after the detach), is refused and changes nothing. Nothing is trusted:
// the log is copied out of the block before it is checked.
class SiblingServer {
 public:
  // name: the sibling's name in the trace's attach event.
  SiblingServer(Machine& m, rpgpc_block& block, std::string name);
  rpgpc_reply serve(const uint8_t* message, std::size_t size);
  // The sibling has gone (or detached): the trace's detach, once.
  void end();

 private:
  Machine& m_;
  rpgpc_block& block_;
  std::string name_;
  bool attached_ = false, detached_ = false;
  std::array<uint8_t, RPGPC_LOG_ENTRIES * 2> log_{};
};
