// Programs linked into the tests as into the page.
#pragma once

#include "hosts/page/linked_programs.h"

// cinema, fight, stats, villages.
extern const LinkedProgram standardPrograms[4];
// picture (rpgpc's example) and exiting (tests/web/exiting.c).
extern const LinkedProgram cPrograms[2];
