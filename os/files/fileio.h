// Game files on the host: opening them (regular files only), reading and
// writing them, and replacing a file safely. Game names are DOS names
// (see gamefiles.h). Interrupted system calls are retried here, once for
// the whole program; failures come back as a FileResult, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/fd.h"
#include "os/files/replace.h"

// How an access failed, in the terms the game's errors are chosen by.
enum class FileFault {
  none,
  pathNotFound,      // a folder on the way is missing, or the name leaves the game directory
  fileNotFound,
  permissionDenied,
  accessError,       // not a regular file, or any other refusal
  tooManyFiles,      // no handle or no directory entry left
  diskFull,
};

struct FileResult {
  FileFault fault = FileFault::none;
  std::string reason;  // the system's words; for the option files, the whole message
  bool ok() const { return fault == FileFault::none; }
};

// An open game file, closed when it goes.
class GameFile {
 public:
  GameFile() = default;
  ~GameFile() { close(); }
  GameFile(GameFile&&) noexcept = default;
  GameFile& operator=(GameFile&&) noexcept = default;

  bool isOpen() const { return fd_.valid(); }
  // Up to count bytes from the current position; fewer only at the end.
  FileResult read(void* into, std::size_t count, std::size_t& got);
  // Up to count bytes from offset on, the position unchanged; fewer only at
  // the end.
  FileResult readAt(uint64_t offset, void* into, std::size_t count, std::size_t& got);
  void close() { fd_.reset(); }
  // The host descriptor (close-on-exec), for this layer's tests.
  int descriptor() const { return fd_.get(); }

 private:
  friend FileResult openGameFileForReading(const std::string&, GameFile&);
  friend FileResult openGameFileForBytes(const std::string&, GameFile&);
  UniqueFd fd_;
};

// An existing regular file, for reading. A refusal that is not a missing
// folder, a refused access or a lack of handles counts as a missing file.
FileResult openGameFileForReading(const std::string& dosName, GameFile& file);
// For reading at positions: created when missing (never at the end of a
// link, nor in a folder linked out of the game); a file that may not be
// written (installed read-only) is opened for reading only, as nothing is
// ever written through it.
FileResult openGameFileForBytes(const std::string& dosName, GameFile& file);
// The whole of an existing regular file, or its first limit bytes.
FileResult readGameFile(const std::string& dosName, std::string& bytes,
                        std::size_t limit = SIZE_MAX);

// A game file being replaced (or created) safely, as FileReplacement
// (replace.h) replaces any file: the new contents go to a file of their own
// beside it, which takes the old one's place only when it is complete on
// the disk. Until then the old file stays as it was, also when the program
// is killed. The new file has no name until it is put in place where the
// file system allows; otherwise it is named ".NAME.rpg-PID-XXXXXX", and
// those of a program that is no longer running are removed by the next
// replacement of NAME. Nothing is written through a link out of the game
// directory: through a link to a file of the game the file it names is
// replaced; a link out of it, and any link in a player's mirror
// (usergame.h), is replaced itself; a folder linked out of the game is
// refused as a missing one.
class Replacement {
 public:
  FileResult begin(const std::string& dosName);
  // On failure the replacement is abandoned.
  FileResult write(const char* data, std::size_t count);
  // Flushes the data to the disk, puts it in place and flushes the folder;
  // abandoned on failure.
  FileResult commit();
  // Drops the new contents; the old file stays.
  void abandon();
  bool active() const { return file_.active(); }

 private:
  FileReplacement file_;
  std::string hostPath_;  // the file to replace
};

// Called with the host path of each file a replacement has put in place: a
// place that keeps its files elsewhere as well (the browser page's storage)
// keeps it there before the replacement counts as done. False, with a
// reason, fails the commit as a full disk does. None by default.
using ReplacementKeeper = bool (*)(const std::string& hostPath, std::string& reason);
void setReplacementKeeper(ReplacementKeeper keeper);

// Replaces (or creates) a game file with the given bytes in one safe step.
FileResult replaceGameFile(const std::string& dosName, const std::string& bytes);

// Host paths from resolveGameFile: a folder (through links), and a regular
// file that may be run.
bool isHostFolder(const std::string& hostPath);
bool isHostProgram(const std::string& hostPath);
