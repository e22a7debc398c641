#include "rt/failure.h"

#include <utility>

#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "rt/trace.h"

// Failure sites. Each module names itself in at most 8 characters
// ("TEXTFILE", "LAUNCH", "CLOCK", "CONSOLE", "SHAPES", ...). A location
// is two 16-bit words shown as XXXX:XXXX: the high word numbers the
// operation within the module, the low word the place within the
// operation, so 0x0001002A is "0001:002A". Searching the module's source
// for the number finds the place.

namespace {

std::string hexWord(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
  return out;
}

// A file name as it may stand on a terminal: control bytes shown as \xHH.
std::string printable(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// "openForReading "saves\p1.nfo": No such file or directory"
std::string detailText(const FailureSite& site) {
  std::string detail = site.operation;
  if (!site.file.empty()) {
    if (!detail.empty()) detail += ' ';
    detail.push_back('"');
    detail.append(printable(site.file));
    detail.push_back('"');
  }
  if (!site.reason.empty()) {
    if (!detail.empty()) detail += ": ";
    detail += printable(site.reason);
  }
  const FailureNote* note = state.failureNote;
  if (note && !note->text().empty()) {
    if (!detail.empty()) detail += "; ";
    detail += printable(note->text());
  }
  return detail;
}

// A missing file in a folder that has none of a game's folders: most likely
// the program was started from the wrong one.
bool gameLooksMissing(ErrorKind kind) {
  if (kind != ErrorKind::fileNotFound && kind != ErrorKind::pathNotFound) return false;
  for (const char* folder : {"graphics", "palettes", "map", "saves"})
    if (resolveGameFile(folder).status == PathStatus::found) return false;
  return true;
}

std::string wrongFolderHint() {
  return "the game directory is \"" + printable(gameDirectory()) +
         "\", which holds no game; --game-dir names another (rpg --list-games lists those "
         "installed)";
}

void reportToDeveloper(ErrorKind kind, const FailureSite& site) {
  std::string detail = detailText(site);
  std::string line = std::string("rpg: ") + errorMessage(kind);
  if (!detail.empty()) line += ": " + detail;
  Host& host = machine().host();
  host.report(line);
  if (gameLooksMissing(kind)) host.report("rpg: " + wrongFolderHint());
  traceEvent("fatal", traceQuote(errorMessage(kind)) + " " + traceQuote(detail));
}

}  // namespace

FailureNote::FailureNote(std::string text) : text_(std::move(text)), outer_(state.failureNote) {
  state.failureNote = this;
}

FailureNote::~FailureNote() { state.failureNote = outer_; }

const char* errorMessage(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::fileNotFound: return "File not found";
    case ErrorKind::pathNotFound: return "Path not found";
    case ErrorKind::permissionDenied: return "Permission denied";
    case ErrorKind::pathFileAccessError: return "Path/File access error";
    case ErrorKind::tooManyFiles: return "Too many files";
    case ErrorKind::fileAlreadyOpen: return "File already open";
    case ErrorKind::inputPastEnd: return "Input past end of file";
    case ErrorKind::badFileMode: return "Bad file mode";
    case ErrorKind::diskFull: return "Disk full";
    case ErrorKind::badRecordNumber: return "Bad record number";
    case ErrorKind::outOfMemory: return "Out of memory";
    case ErrorKind::illegalFunctionCall: return "Illegal function call";
    case ErrorKind::overflow: return "Overflow";
  }
  return "Unprintable error";
}

void endInFailure(ErrorKind kind, const FailureSite& site, void (*closeFiles)()) {
  Machine& m = machine();
  if (state.closingAfterFailure) {
    // A failure while closing the files of the first one: tell the
    // developer, and let the first error path go on.
    reportToDeveloper(kind, site);
    m.exitProcess(1);
  }
  std::string module = site.module ? site.module : "";
  module.resize(8, ' ');
  Host& host = m.host();
  host.consoleWrite(std::string("\r\n") + errorMessage(kind) + " in module " + module +
                 " at address " + hexWord(site.location >> 16) + ":" +
                 hexWord(site.location & 0xFFFF) + "\r\n");
  reportToDeveloper(kind, site);
  // The trace up to the failure is on disk, whatever comes after.
  m.flushTrace();
  // The window shows the details too; a folder without a game says so there.
  std::string shown = detailText(site);
  if (gameLooksMissing(kind)) shown += (shown.empty() ? "" : "; ") + wrongFolderHint();
  host.consoleDetail(shown);

  // What was written so far reaches the disk. At most one file is open;
  // a failure to close it is told by the nested call and changes
  // nothing here.
  state.closingAfterFailure = true;
  try {
    closeFiles();
  } catch (const ProgramExit&) {
  }
  state.closingAfterFailure = false;

  if (!host.consoleRedirected()) {
    host.consoleWrite("\r\nHit any key to return to system");
    host.waitForAnyKey();
    host.consoleWrite("\r\n");
  }
  m.restoreTextMode();
  // A failed run ends with status 1, so that callers can tell it from Quit.
  m.exitProcess(1);
}
