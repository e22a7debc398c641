/*
 * Starts runFight through siblingMain, which passes it the backdrop argument.
 */
#include "programs/main/sibling_main.h"
#include "programs/siblings.h"

int main(int argc, char** argv) { return siblingMain(argc, argv, "fight", runFight); }
