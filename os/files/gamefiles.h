// Game file names on the host: DOS names with backslashes, relative to the
// game directory, looked up component by component with ASCII case folded.
#pragma once

#include <string>

enum class PathStatus {
  found,         // hostPath names an existing file
  missing,       // the folder exists, the file does not; hostPath is where to create it
  pathNotFound,  // a folder on the way does not exist, or the name leaves the game directory
};

struct ResolvedPath {
  PathStatus status;
  std::string hostPath;
};

// The game directory, an absolute host path ("." resolved at start).
void setGameDirectory(const std::string& dir);
const std::string& gameDirectory();

// Whether two names are one to the game: equal but for ASCII case (other
// bytes are compared as they are). Every case-folded name check uses it.
bool sameFoldedName(const std::string& a, const std::string& b);

// Looks up a game file name. Each component is taken as it stands when it
// exists, otherwise a name that differs only in ASCII case; a new file keeps
// the name as given. Absolute names, drive letters and ".." are refused.
ResolvedPath resolveGameFile(const std::string& dosName);
// The same lookup below another folder (an absolute host path).
ResolvedPath resolveFileIn(const std::string& folder, const std::string& dosName);

// The host path of a name as it is written, with no lookup and no system
// call; false when the name is refused. Opening it is a first try: when
// that fails, resolveGameFile decides.
bool exactGamePath(const std::string& dosName, std::string& hostPath);
