// A run-time failure: its kind as the user sees it, where it arose, and the
// error path that ends the program with it. Below rt/errors.h so that the
// record files, which errors.h closes at the end, can fail without
// including it; the error path is handed what to close.
#pragma once

#include <string>

enum class ErrorKind {
  fileNotFound,         // "File not found"
  pathNotFound,         // "Path not found"
  permissionDenied,     // "Permission denied"
  pathFileAccessError,  // "Path/File access error"
  tooManyFiles,         // "Too many files"
  fileAlreadyOpen,      // "File already open"
  inputPastEnd,         // "Input past end of file"
  badFileMode,          // "Bad file mode"
  diskFull,             // "Disk full"
  badRecordNumber,      // "Bad record number"
  outOfMemory,          // "Out of memory"
  illegalFunctionCall,  // "Illegal function call"
  overflow,             // "Overflow"
};

// The fixed message of a kind, as the user sees it.
const char* errorMessage(ErrorKind kind);

// Where a failure arose, for the developer: the screen line shows the module
// and a location; standard error and the trace show the operation, the file
// and the operating system's reason.
struct FailureSite {
  const char* module = "RPG";   // at most 8 characters, shown padded
  unsigned location = 0;        // shown as XXXX:XXXX
  std::string operation;        // e.g. "openForReading"
  std::string file;             // the game file name, when there is one
  std::string reason;           // e.g. strerror(errno), may be empty
};

// While one lives, a fatal error's details end with its text: what the
// failing operation was for, such as how the program whose answer it reads
// ended. An empty text adds nothing.
class FailureNote {
 public:
  explicit FailureNote(std::string text);
  ~FailureNote();
  FailureNote(const FailureNote&) = delete;
  FailureNote& operator=(const FailureNote&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  const FailureNote* outer_;
};

// The error path, which never returns: the message line on the console, the
// details for the developer, closeFiles (what the program has open, to the
// disk), "Hit any key to return to system" unless the console is redirected,
// the text mode, exit status 1. A failure inside closeFiles is told and
// the path goes on.
[[noreturn]] void endInFailure(ErrorKind kind, const FailureSite& site, void (*closeFiles)());
