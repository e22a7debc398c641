// SIGHUP, SIGINT and SIGTERM (the terminal closed, Ctrl+C in a terminal, a
// desktop session ending) end
// the run as closing the window does, with exit status 128 + the signal.
// The handler only notes the signal; the machine acts on it at its events
// and in the wait for a program it started. A second signal while the
// first is being acted on ends the process at once.
#pragma once

#include <signal.h>

// Installs the handlers, once, at the start of the process. A signal that
// was ignored when the process started stays ignored.
void catchStopSignals();

// The signal noted so far, 0 while there is none.
int stopSignal();

// Readable from the moment a signal is noted (it stays readable), for the
// waits that poll; -1 before catchStopSignals.
int stopSignalFd();

// Forgets a noted signal (tests).
void clearStopSignal();

// Around a fork: the stop signals are held back, so that our handler never
// runs in the child; the child puts back the default actions before exec.
sigset_t holdStopSignals();
void releaseStopSignals(const sigset_t& held);
void defaultStopSignalsInChild(const sigset_t& held);
