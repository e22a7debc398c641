#include <new>
#include <string>

#include "flow/program.h"
#include "pc/machine.h"
#include "rt/errors.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "rt/trace.h"

int runProgramOn(Machine& m, int walkPace, const std::string& standardPrograms) {
  setMachine(&m);
  resetProgramState();
  state.walkPace = walkPace;
  state.standardPrograms = standardPrograms;
  int status = 0;
  try {
    programMain();
  } catch (const ProgramExit& e) {
    status = e.status;
  } catch (const std::bad_alloc&) {
    // Memory the run could not have (a picture block, the curtain's rows)
    // ends it as the run-time error, with its message, not as an abort.
    try {
      fatalError(ErrorKind::outOfMemory, "RPG", 0, "allocation", {}, "no memory");
    } catch (const ProgramExit& e) {
      status = e.status;
    }
  }
  // Files still open are closed on the way out, whatever ended the run; a
  // close that fails (a full disk) ends the run as a failure.
  try {
    closeAllFiles();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  traceEvent("exit", std::to_string(status));
  // A trace that could not be written, at any time, makes the run a failure.
  if (!m.closeTrace()) status = 1;
  return status;
}
