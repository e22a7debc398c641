// The block that the machine's screen lives in, shared with the programs
// that the game starts (rpgpc/rpgpc_wire.h describes what crosses).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "rpgpc/rpgpc_wire.h"

// A memory file sealed at its size, mapped; fd -1 when the system has no
// memory files (the block is then private and programs get no connection).
rpgpc_block* openSharedBlock(int& fd);
void closeSharedBlock(rpgpc_block* block, int fd);

// Starts argv[0] in cwd and serves it m until it ends (the default of every
// host's runProgram); false when it could not be started. m's shared block,
// when it has one, goes to the program with a channel.
bool startProgram(Machine& m, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& name);

// One started program's messages, each carried out by the machine's own
// operations. A message that is no valid request, or comes out of turn
// (anything before the attach, a second attach, anything after the
// detach), is refused and changes nothing.
class ProgramServer {
 public:
  // name: the program's name in the trace's attach event.
  ProgramServer(Machine& m, rpgpc_block& block, std::string name);
  rpgpc_reply serve(const uint8_t* message, std::size_t size);
  // The program has gone (or detached): the trace's detach, once.
  void end();

 private:
  Machine& m_;
  rpgpc_block& block_;
  std::string name_;
  bool attached_ = false, detached_ = false;
  std::array<uint8_t, RPGPC_LOG_ENTRIES * 2> log_{};
};
