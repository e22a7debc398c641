// The demo's programs linked in, their one-line mains renamed as the page's
// build renames them.
#include "tests/web/linked_demo.h"

#define main linkedCinema
#include "demo/programs/main/cinema.cpp"
#undef main
#define main linkedFight
#include "demo/programs/main/fight.cpp"
#undef main
#define main linkedStats
#include "demo/programs/main/stats.cpp"
#undef main
#define main linkedVillages
#include "demo/programs/main/villages.cpp"
#undef main

extern "C" int linked_picture(void);
extern "C" int linked_exiting(int argc, char** argv);

namespace {
int picture(int, char**) { return linked_picture(); }
}  // namespace

const LinkedProgram demoPrograms[4] = {
    {"cinema", linkedCinema}, {"fight", linkedFight}, {"stats", linkedStats}, {"villages", linkedVillages}};
const LinkedProgram cPrograms[2] = {{"picture", picture}, {"exiting", linked_exiting}};
