// The standard programs linked in, their one-line mains renamed as the page's
// build renames them.
#include "tests/web/linked_standard.h"

#define main linkedCinema
#include "programs/main/cinema.cpp"
#undef main
#define main linkedFight
#include "programs/main/fight.cpp"
#undef main
#define main linkedStats
#include "programs/main/stats.cpp"
#undef main
#define main linkedVillages
#include "programs/main/villages.cpp"
#undef main

extern "C" int linked_picture(void);
extern "C" int linked_exiting(int argc, char** argv);

namespace {
int picture(int, char**) { return linked_picture(); }
}  // namespace

const LinkedProgram standardPrograms[4] = {
    {"cinema", linkedCinema}, {"fight", linkedFight}, {"stats", linkedStats}, {"villages", linkedVillages}};
const LinkedProgram cPrograms[2] = {{"picture", picture}, {"exiting", linked_exiting}};
