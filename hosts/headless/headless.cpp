/*
 * Hands each program call to launchProgram with this host's PC.
 */
#include "hosts/headless/headless.h"

#include "hosts/launch.h"

bool HeadlessHost::runProgram(const ProgramCall& call) { return launchProgram(pc(), call); }
