/*
 * Defines the one shared state; a reset assigns a default-built one over it.
 */
#include "rt/state.h"

ProgramState state;

void resetProgramState() { state = ProgramState{}; }
