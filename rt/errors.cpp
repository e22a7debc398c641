/*
 * Both failure forms end in endInFailure, the normal end in exitProcess(0); either way the record
 * files are closed before the process ends.
 */
#include "rt/errors.h"

#include <utility>

#include "pc/machine.h"
#include "rt/textfiles.h"

// Closing is passed as a callback because endInFailure runs it only after reporting, guarded
// against a second failure.
void fatalError(ErrorKind kind, const FailureSite& site) { endInFailure(kind, site, closeAllFiles); }

void fatalError(ErrorKind kind, const char* module, unsigned location, std::string operation,
                std::string file, std::string reason) {
  FailureSite site;
  site.module = module;
  site.location = location;
  site.operation = std::move(operation);
  site.file = std::move(file);
  site.reason = std::move(reason);
  fatalError(kind, site);
}

void endProgram() {
  // Must precede exitProcess, which does not return.
  closeAllFiles();
  machine().restoreTextMode();
  machine().exitProcess(0);
}
