// A file replaced safely, written once for the game's files, the per-user
// mirror and rpgtool: the new contents go to a new file beside the old one,
// which takes the old one's place in one rename, only when it is complete
// on the disk. Until then the old file stays as it was, also when the
// program is killed; after it, the new one is there whole. Interrupted
// calls are retried here; a failure comes back as the step that failed
// and the system's error, never thrown, and leaves no new file behind.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "os/fd.h"

struct stat;

enum class ReplaceStep {
  none,
  create,  // the new file could not be made (or its folder opened)
  mode,    // its mode could not be set (a failure only when asked to be)
  write,   // its data did not reach the disk (written, flushed or closed)
  name,    // the new file, made without a name, could not be given one
  rename,  // it could not take the old file's place
};

struct ReplaceError {
  ReplaceStep step = ReplaceStep::none;
  int err = 0;  // errno of the step
  bool failed() const { return step != ReplaceStep::none; }
};

struct ReplaceOptions {
  unsigned mode = 0644;      // the new file's permission bits
  bool modeMatters = false;  // when set, a mode that cannot be set fails
  // The new file's name until it is put in place. Empty: none where the
  // file system allows it (a kill leaves nothing), otherwise
  // ".NAME.rpg-PID-XXXXXX", and those of programs no longer running are
  // removed by the next replacement of NAME. Given: that name, a leftover
  // of it removed first; for a caller that clears its own leftovers.
  std::string newName;
  // The folder flushed after the rename, so that a power cut keeps the new
  // name too; a caller that flushes the folder once at its end says no.
  bool syncFolder = true;
};

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file path (its folder reached as the path says; the last part is
  // replaced itself, never what it may link to).
  ReplaceError begin(const std::string& path, const ReplaceOptions& options);
  // The file name (one part, no slash) in the open folder folder, which
  // stays the caller's.
  ReplaceError begin(int folder, const std::string& name, const ReplaceOptions& options);
  // On failure the replacement is abandoned.
  ReplaceError write(const void* data, std::size_t count);
  // Flushes the data to the disk and puts the new file in place; made, when
  // given, is what the new file is (as fstat says). Abandoned on failure.
  ReplaceError commit(struct stat* made = nullptr);
  // Drops the new contents; the old file stays.
  void abandon();
  bool active() const { return file_.valid(); }

 private:
  ReplaceError start(UniqueFd folder, const std::string& name, const ReplaceOptions& options);

  UniqueFd folder_, file_;
  std::string name_;     // the file replaced, in folder_
  std::string newName_;  // the new file's name; empty while it has none
  bool syncFolder_ = true;
};

// Files replaced together, for a caller that makes many at once (the
// per-user folder's copies): each new file is written whole under a name of
// its own beside the file it replaces, then one flush of each file system
// they lie on puts them all on the disk, then each takes its place in one
// rename, in the order added, and the folders of the renames are flushed.
// A kill or a power cut at any moment leaves each file old or new and
// whole, for a price of two flushes instead of one a file. No descriptor is
// held between the steps, however many files.
class ReplacementBatch {
 public:
  ReplacementBatch() = default;
  ~ReplacementBatch() { abandon(); }
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;

  // The new contents of path (its last part replaced itself, never what it
  // may link to), written under newName in path's folder, a leftover of
  // that name removed first; made, when given, is the new file as fstat
  // says, which it stays after the rename. On failure nothing is added.
  ReplaceError add(const std::string& path, const std::string& newName, const void* data,
                   std::size_t count, unsigned mode, struct stat* made = nullptr);
  // The flushes and the renames; failing at a rename, the rest are
  // abandoned and failedPath names the file.
  ReplaceError commit();
  // Removes the new files not yet renamed.
  void abandon();
  bool empty() const { return pending_.empty(); }
  const std::string& failedPath() const { return failedPath_; }

 private:
  struct Pending {
    std::string folder, newName, name;
  };
  std::vector<Pending> pending_;
  std::vector<std::pair<unsigned long, std::string>> devices_;  // each file system written, by a folder on it
  std::string failedPath_;
};
