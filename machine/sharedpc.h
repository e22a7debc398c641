// The block that the machine's screen lives in, shared with the programs
// that the game starts (rpgpc/rpgpc_wire.h describes what crosses).
#pragma once

#include "rpgpc/rpgpc_wire.h"

// A memory file sealed at its size, mapped; fd -1 when the system has no
// memory files (the block is then private and programs get no connection).
rpgpc_block* openSharedBlock(int& fd);
void closeSharedBlock(rpgpc_block* block, int fd);
