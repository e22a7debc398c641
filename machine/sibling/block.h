// The sibling block: the memory that the game's screen lives in, shared with
// the sibling programs it starts (rpgpc/rpgpc_wire.h says what it holds).
#pragma once

#include "machine/fd.h"
#include "rpgpc/rpgpc_wire.h"

class SiblingBlock {
 public:
  // A memory file sealed at its size, mapped; where the system has no
  // memory files the block is private (fd() -1) and siblings get no
  // connection. Throws std::bad_alloc when there is no memory at all.
  SiblingBlock();
  ~SiblingBlock();
  SiblingBlock(const SiblingBlock&) = delete;
  SiblingBlock& operator=(const SiblingBlock&) = delete;

  rpgpc_block& block() { return *map_; }
  // The memory file a sibling maps; -1 for a private block.
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  rpgpc_block* map_ = nullptr;
};
