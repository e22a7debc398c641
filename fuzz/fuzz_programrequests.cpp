// Arbitrary messages from a started sibling, and an arbitrary log in the
// shared block, served by a bare machine: every reply is well formed and
// the machine's state stays in range whatever the program sends.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hosts/bare_machine.h"
#include "os/block.h"
#include "pc/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static BareMachine m;
  static rpgpc_block* block = &m.siblingBlock()->block();
  m.keepConsole = false;
  setMachine(&m);
  // First byte: how many of the following bytes fill the log; an odd one
  // attaches first, so that the requests behind the attach are reached;
  // with bit 1 the slot is offered, and granted at most once.
  if (size == 0) return 0;
  std::size_t logBytes = std::min<std::size_t>(data[0] * 32u, size - 1);
  std::memset(block->log, 0, sizeof block->log);
  std::memcpy(block->log, data + 1, logBytes);
  SiblingServer server(m, *block, "fuzz");
  if (data[0] & 2) server.offerSlot();
  int grants = 0;
  if (data[0] & 1) {
    rpgpc_request attach{RPGPC_OP_ATTACH, 0, 0, 0};
    if (server.serve(reinterpret_cast<const uint8_t*>(&attach), sizeof attach).status != RPGPC_OK)
      std::abort();
  }
  // The rest: messages of 16 bytes, the last one as long as what is left.
  for (std::size_t at = 1 + logBytes; at < size; at += sizeof(rpgpc_request)) {
    std::size_t n = std::min(sizeof(rpgpc_request), size - at);
    rpgpc_reply rp = server.serve(data + at, n);
    if (rp.status != RPGPC_OK && rp.status != RPGPC_REFUSED) std::abort();
    if (rp.key_length > 2) std::abort();
    if (rp.op == RPGPC_OP_SLOT && rp.status == RPGPC_OK && ++grants > 1) std::abort();
  }
  server.end("status 0");
  for (uint8_t v : m.dacRegisters())
    if (v > 63) std::abort();
  return 0;
}
