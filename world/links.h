// Map links: cells that lead into villages, listed in "map\rpg.lnk".
#pragma once

#include <cstdint>

void followMapLinks();
// The 1-based byte position of the record of cell (x, y) in the link table.
int32_t linkRecordPosition(int x, int y);
