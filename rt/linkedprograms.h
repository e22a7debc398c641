// Programs linked into the game's own build, for a place that starts no
// processes (the browser page). The launcher finds them by name where it
// would start a program of the game directory, and each runs as a started
// program does: on the game's PC through rpgpc (attach, requests, detach,
// the same trace), in the game directory, with its own program state, its
// exit status its own. The game cannot tell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A program's main, renamed (its sources are compiled with
// -Dmain=NAME -Dexit=rpgpc_linked_exit -Datexit=rpgpc_linked_atexit).
using LinkedMain = int (*)(int argc, char** argv);

struct LinkedProgram {
  const char* name;  // the name the command line gives, as a file's in the game directory
  LinkedMain main;
};

// The build's programs; the table lives as long as the program. None by default.
void setLinkedPrograms(const LinkedProgram* programs, std::size_t count);
// The linked program of that name (ASCII case folded); null when there is none.
const LinkedProgram* findLinkedProgram(std::string_view name);

// Runs the program with argv (argv[0] its name) and returns its exit status.
// Its exit() ends only it, with its atexit functions run; the game's state,
// game directory, current directory and machine are the game's again
// afterwards. When the game itself ends while the program runs (the
// script's end, a stop), the program is left where it stands and the game
// ends (ProgramExit) as it would with a started program.
int runLinkedProgram(const LinkedProgram& program, const std::vector<std::string>& argv,
                     const std::string& name);

// What a linked program's exit and atexit are.
extern "C" [[noreturn]] void rpgpc_linked_exit(int status);
extern "C" int rpgpc_linked_atexit(void (*function)(void));
