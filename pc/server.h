// The game's side of the wire (rpgpc/rpgpc_wire.h): a sibling's messages,
// each carried out by the PC's own operations, so that pacing, the script,
// the trace and the window treat the sibling's waits and polls exactly as
// the game's. rpgpc (rpgpc/rpgpc.c) is the sibling's side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  // The sibling has ended, as the words say ("status 0"): the trace's
  // detach with them, once, if it attached. A detach request only stops
  // the serving; the line waits for the end, in the same frame (the PC
  // stands while nothing is served).
  void end(std::string_view how);
  // The block's slot may be granted (once, after the attach): only a
  // launch that watches the slot offers it.
  void offerSlot() { slotOffered_ = true; }
  // Granted, its turns reset: from now on the sibling posts in the slot.
  bool slotGranted() const { return slotGranted_; }
  // Detached or ended: nothing more is served.
  bool detached() const { return detached_; }

 private:
  Machine& m_;
  rpgpc_block& block_;
  std::string name_;
  bool attached_ = false, detached_ = false, ended_ = false;
  bool slotOffered_ = false, slotGranted_ = false;
  std::array<uint8_t, RPGPC_LOG_ENTRIES * 2> log_{};
};
