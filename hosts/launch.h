// Starting a program that may attach to the PC as a sibling (rpgpc), and
// serving it the PC while it runs: the default of every host's runProgram.
#pragma once

#include <string>
#include <vector>

class Machine;

// Starts argv[0] in cwd (empty: the current directory) with the PC's
// sibling block and a channel, when the PC has a block to share, and
// serves it until it ends; false when it could not be started. A sibling
// still running when the run ends (a closed window, the script's end, a
// stop signal) is terminated, then killed. It leads a process group of its
// own, ended with it: what it leaves running is killed when it ends. It
// dies with the game, also when the game is killed (a parent-death
// signal). name: the trace's attach name.
bool runSibling(Machine& m, const std::vector<std::string>& argv, const std::string& cwd,
                const std::string& name);
