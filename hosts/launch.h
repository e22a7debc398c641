// Starting a program as a process that may attach to the PC as a sibling
// (rpgpc), and serving it the PC while it runs: the one way a process is
// run. The hosts that start processes call it from their runProgram.
#pragma once

struct ProgramCall;
class Machine;

// Starts call.file in call.directory (empty: the current directory) with
// the PC's sibling block and a channel, when the PC has a block to share,
// and serves it until it ends, then notes its end on the PC; false when it
// could not be started. A call without a file starts nothing: the file is
// all that is run, never a program found by the call's name. A sibling
// still running when the run ends (a closed window, the script's end, a
// stop signal) is terminated, then killed. It leads a process group of its
// own, ended with it: what it leaves running is killed when it ends. The
// game is the subreaper of its descendants, so those that left its group
// or session are ended (terminated, then killed) and reaped when it ends
// too; the game's other children are left alone. It dies with the game,
// also when the game is killed (a parent-death signal). call.name: the trace's attach name, call.file's own name when
// empty.
bool launchProgram(Machine& m, const ProgramCall& call);
