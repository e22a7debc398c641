// Programs linked into the game's own build, for a place that starts no
// processes (the browser page). Its host finds them by the command's name
// where the game directory has no program file, and each runs as a started
// program does: on the game's PC through rpgpc (attach, requests, detach,
// the same trace), in the game directory, with its own program state, its
// exit status its own. The game cannot tell.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ProgramCall;
class Machine;

// A program's main, renamed (its sources are compiled with
// -Dmain=NAME -Dexit=rpgpc_linked_exit -Datexit=rpgpc_linked_atexit).
using LinkedMain = int (*)(int argc, char** argv);

struct LinkedProgram {
  const char* name;  // the name the command line gives, as a file's in the game directory
  LinkedMain main;
};

// The build's programs, a table that lives as long as the host holding it.
class LinkedPrograms {
 public:
  LinkedPrograms() = default;  // none
  LinkedPrograms(std::span<const LinkedProgram> table) : table_(table) {}
  template <std::size_t N>
  LinkedPrograms(const LinkedProgram (&table)[N]) : table_(table) {}

  // The program of that name (ASCII case folded); null when there is none.
  const LinkedProgram* find(std::string_view name) const;
  // The runProgram of a host with these programs: the one the call names,
  // with the call's arguments, its end noted on the game's PC, traced as
  // the standard program it is (program "NAME" standard). False when
  // none has the name, and for a call with a file, which only a host that
  // starts processes can run.
  bool run(Machine& game, const ProgramCall& call) const;

 private:
  std::span<const LinkedProgram> table_;
};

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
