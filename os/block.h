// The sibling block: the memory that the game's screen lives in, shared with
// the sibling programs it starts (rpgpc/rpgpc_wire.h says what it holds).
#pragma once

#include "os/fd.h"
#include "rpgpc/rpgpc_wire.h"

class SiblingBlock {
 public:
  // Private memory, shared with nobody until a launch shares it. Throws
  // std::bad_alloc when there is no memory at all.
  SiblingBlock();
  ~SiblingBlock();
  SiblingBlock(const SiblingBlock&) = delete;
  SiblingBlock& operator=(const SiblingBlock&) = delete;

  // Always at the same address, shared or not.
  rpgpc_block& block() { return *map_; }
  // The memory file a sibling maps while one is shared; -1 otherwise.
  int fd() const { return fd_.get(); }

  // For one launch: the contents moved into a new memory file, sealed at
  // its size and mapped in the same place; false where the system has no
  // memory files (the block stays private and the sibling gets no
  // connection).
  bool share();
  // After the launch: the block private again with what it holds, and the
  // memory file closed, so that whatever still maps it writes into a copy
  // that nobody reads.
  void unshare();

 private:
  UniqueFd fd_;
  rpgpc_block* map_ = nullptr;
};
